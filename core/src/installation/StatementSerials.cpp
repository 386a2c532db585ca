#include "vci/StatementSerials.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <Poco/File.h>

#include "vci/DiskSync.h"
#include "vci/FileStreams.h"
#include "vci/InstallationLayout.h"
#include "vci/VciConstants.h"
#include "vci/VciLog.h"

namespace vci {

namespace {

constexpr const char* HEADER = "vci-statement-serials 1";
// A record of a few channels is a few hundred bytes.
constexpr std::streamoff MAX_RECORD_SIZE = 64 * 1024;
constexpr std::size_t MAX_SERIAL_DIGITS = 19;

bool parseSerial(const std::string& text, std::uint64_t& serial) {
    if (text.empty() || text.size() > MAX_SERIAL_DIGITS || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    serial = std::stoull(text);
    return true;
}

}  // namespace

StatementSerials::StatementSerials(std::string installRoot) : installRoot(std::move(installRoot)) {}

std::string StatementSerials::path() const { return InstallationLayout::join(installRoot, STATEMENT_SERIALS_FILE); }

std::map<std::string, std::uint64_t> StatementSerials::read() const {
    std::map<std::string, std::uint64_t> serials;
    std::ifstream input;
    FileStreams::openForReading(input, path(), std::ios::binary | std::ios::ate);
    if (!input) return serials;
    const std::streamoff size = input.tellg();
    input.seekg(0);
    std::string problem;
    if (size > MAX_RECORD_SIZE) {
        problem = "larger than " + std::to_string(MAX_RECORD_SIZE) + " bytes";
    } else {
        std::string line;
        if (!std::getline(input, line) || line != HEADER) problem = "no header line";
        while (std::getline(input, line)) {
            const std::size_t tab = line.find('\t');
            std::uint64_t serial = 0;
            if (tab == std::string::npos || tab == 0 || !parseSerial(line.substr(tab + 1), serial)) {
                if (problem.empty()) problem = "unreadable line '" + line.substr(0, 80) + "'";
                continue;
            }
            std::uint64_t& known = serials[line.substr(0, tab)];
            if (serial > known) known = serial;
        }
    }
    if (!problem.empty()) VciLog::writeToLog(STATEMENT_SERIALS_CORRUPT + problem + LOCATION_SEPARATOR + path());
    return serials;
}

std::uint64_t StatementSerials::highest(const std::string& channel) const {
    const auto serials = read();
    const auto found = serials.find(channel);
    return found == serials.end() ? 0 : found->second;
}

void StatementSerials::raise(const std::string& channel, std::uint64_t serial) const {
    // A channel comes from the environment (WS_ENV, WS_REL); one with a tab or a
    // line break would write lines of its own into the record, serials of other
    // channels among them.
    if (channel.find_first_of("\t\r\n") != std::string::npos) {
        throw std::runtime_error(std::string(STATEMENT_CHANNEL_UNRECORDABLE) + "'" + channel + "'");
    }
    auto serials = read();
    if (serials[channel] >= serial && Poco::File(path()).exists()) return;
    serials[channel] = std::max(serials[channel], serial);
    std::ostringstream text;
    text << HEADER << "\n";
    for (const auto& [name, value] : serials) text << name << "\t" << value << "\n";
    Poco::File(installRoot).createDirectories();
    DiskSync::replaceFile(path(), text.str());
}

}  // namespace vci
