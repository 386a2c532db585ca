#include "delta/DeltaManifest.h"

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "vci/FileStreams.h"
#include "vci/VciConstants.h"

namespace vci {

namespace {

constexpr const char* UNREADABLE = "The delta manifest cannot be read: ";
constexpr const char* MALFORMED = "The delta manifest is malformed: ";
constexpr const char* OTHER_RELEASE = "The delta manifest is for another ";
constexpr const char* BAD_PATH = "The delta manifest names an unusable path: ";
constexpr const char* TWICE = "The delta manifest lists a path twice: ";
constexpr unsigned MODE_BITS = 0777;
constexpr std::size_t SHA256_HEX_LENGTH = 64;

Poco::Dynamic::Var member(const Poco::JSON::Object& object, const std::string& key) {
    if (!object.has(key)) throw DeltaRefused(MALFORMED + std::string("no ") + key);
    return object.get(key);
}

std::string stringMember(const Poco::JSON::Object& object, const std::string& key) {
    const Poco::Dynamic::Var value = member(object, key);
    if (!value.isString()) throw DeltaRefused(MALFORMED + key + " is no string");
    return value.extract<std::string>();
}

// A JSON integer that fits, read without any rounding through a double.
std::uint64_t unsignedMember(const Poco::JSON::Object& object, const std::string& key, std::uint64_t maximum) {
    const Poco::Dynamic::Var value = member(object, key);
    if (!value.isInteger()) throw DeltaRefused(MALFORMED + key + " is no integer");
    if (value.isSigned()) {
        const Poco::Int64 number = value.convert<Poco::Int64>();
        if (number < 0 || static_cast<std::uint64_t>(number) > maximum) throw DeltaRefused(MALFORMED + key + " out of range");
        return static_cast<std::uint64_t>(number);
    }
    const Poco::UInt64 number = value.convert<Poco::UInt64>();
    if (number > maximum) throw DeltaRefused(MALFORMED + key + " out of range");
    return number;
}

void requireEqual(const std::string& what, const std::string& actual, const std::string& expected) {
    if (actual != expected) throw DeltaRefused(OTHER_RELEASE + what + ": " + actual + ", not " + expected);
}

// The path becomes part of paths on either operating system: plain names
// separated by "/", nothing that climbs out or means something else on Windows.
void checkPath(const std::string& path) {
    if (path.empty() || path.find_first_of(std::string("\\:\0", 3)) != std::string::npos) {
        throw DeltaRefused(BAD_PATH + path);
    }
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") throw DeltaRefused(BAD_PATH + path);
        // The installer's own files come from its own archive.
        if (first && part == INSTALLER_FOLDER) throw DeltaRefused(BAD_PATH + path);
        first = false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
}

bool isLowerHex(const std::string& text) {
    return text.size() == SHA256_HEX_LENGTH && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

DeltaManifest DeltaManifest::read(const std::string& manifestPath, const std::string& version, const std::string& from,
                                  const std::string& platform) {
    std::ifstream input;
    FileStreams::openForReading(input, manifestPath, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    if (!input || input.bad()) throw DeltaRefused(UNREADABLE + manifestPath);
    return parse(text.str(), version, from, platform);
}

DeltaManifest DeltaManifest::parse(const std::string& text, const std::string& version, const std::string& from,
                                   const std::string& platform) {
    Poco::JSON::Object::Ptr root;
    try {
        const Poco::Dynamic::Var parsed = Poco::JSON::Parser().parse(text);
        if (parsed.type() != typeid(Poco::JSON::Object::Ptr)) throw DeltaRefused(MALFORMED + std::string("no object"));
        root = parsed.extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception& error) {
        throw DeltaRefused(MALFORMED + error.displayText());
    }

    DeltaManifest manifest;
    try {
        manifest.version = stringMember(*root, DELTA_KEY_VERSION);
        manifest.from = stringMember(*root, DELTA_KEY_FROM);
        manifest.platform = stringMember(*root, DELTA_KEY_PLATFORM);
        requireEqual("version", manifest.version, version);
        requireEqual("earlier version", manifest.from, from);
        requireEqual("platform", manifest.platform, platform);

        const Poco::Dynamic::Var filesValue = member(*root, DELTA_KEY_FILES);
        if (filesValue.type() != typeid(Poco::JSON::Array::Ptr)) throw DeltaRefused(MALFORMED + std::string("no file list"));
        const Poco::JSON::Array::Ptr files = filesValue.extract<Poco::JSON::Array::Ptr>();
        std::set<std::string> seen;
        for (std::size_t i = 0; i < files->size(); ++i) {
            const Poco::Dynamic::Var entry = files->get(static_cast<unsigned>(i));
            if (entry.type() != typeid(Poco::JSON::Object::Ptr)) throw DeltaRefused(MALFORMED + std::string("a file is no object"));
            const Poco::JSON::Object& object = *entry.extract<Poco::JSON::Object::Ptr>();
            File file;
            file.path = stringMember(object, DELTA_KEY_PATH);
            checkPath(file.path);
            if (!seen.insert(file.path).second) throw DeltaRefused(TWICE + file.path);
            file.size = unsignedMember(object, DELTA_KEY_SIZE, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
            file.sha256 = stringMember(object, DELTA_KEY_SHA256);
            if (!isLowerHex(file.sha256)) throw DeltaRefused(MALFORMED + std::string("bad sha256 of ") + file.path);
            file.mode = static_cast<unsigned>(unsignedMember(object, DELTA_KEY_MODE, MODE_BITS));
            const Poco::Dynamic::Var fromEarlier = member(object, DELTA_KEY_FROM_EARLIER);
            if (!fromEarlier.isBoolean()) throw DeltaRefused(MALFORMED + std::string("fromEarlier is no boolean"));
            file.fromEarlier = fromEarlier.extract<bool>();
            manifest.files.push_back(std::move(file));
        }
    } catch (const Poco::Exception& error) {
        throw DeltaRefused(MALFORMED + error.displayText());
    }
    return manifest;
}

}  // namespace vci
