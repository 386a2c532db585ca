#include "vci/VciJson.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/JSON/ParseHandler.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/JSONString.h>

#include "vci/DiskSync.h"
#include "vci/FileStreams.h"
#include "vci/PlatformProfile.h"
#include "vci/constants/LogTexts.h"

namespace vci {

namespace {

const char* const EMPTY_KEY = "Empty Key";
const char* const FILE_NOT_FOUND = "Could not find JSON file, ";
const char* const SERIALIZE_FAILED = "Failed to serialize JSON file, ";
const char* const DESERIALIZE_FAILED = "Failed to deserialize JSON file, ";
const char* const CAUSE_SEPARATOR = "\n\t";

const unsigned int INDENT = 4;

// Poco's exceptions answer what() with their class name only; the detail that
// makes a log line useful is in displayText().
std::string causeOf(const std::exception& error) {
    if (const auto* pocoError = dynamic_cast<const Poco::Exception*>(&error)) {
        return pocoError->displayText();
    }
    return error.what();
}

// The record's layout is fixed independently of the JSON library's version: one
// member per line, indented by four, " : " between key and value, no line break
// after the closing brace. Lines end as text files end on the system; a reader
// takes either ending as the blank it is to JSON.
void writeObject(const Poco::JSON::Object& object, std::ostream& out) {
    out << '{' << platform::LINE_END;
    const auto names = object.getNames();
    for (std::size_t index = 0; index < names.size(); ++index) {
        out << std::string(INDENT, ' ');
        Poco::JSON::Stringifier::formatString(names[index], out, Poco::JSON_WRAP_STRINGS);
        out << " : ";
        Poco::JSON::Stringifier::stringify(object.get(names[index]), out, 2 * INDENT, INDENT, Poco::JSON_WRAP_STRINGS);
        if (index + 1 < names.size()) {
            out << ',';
        }
        out << platform::LINE_END;
    }
    out << '}';
}

}  // namespace

VciJson::VciJson() : object(new Poco::JSON::Object(0)) {}

VciJson::~VciJson() = default;

bool VciJson::exist(const std::string& path) {
    return Poco::File(path).exists();
}

void VciJson::setValue(std::string key, std::string value) {
    if (key.empty()) {
        throw VciJsonException(EMPTY_KEY);
    }
    object->set(key, value);
}

std::string VciJson::getValue(const std::string& key) {
    if (object->size() == 0 || !object->has(key)) {
        return std::string();
    }
    const Poco::Dynamic::Var value = object->get(key);
    if (value.type() == typeid(std::string)) {
        return value.extract<std::string>();
    }
    return value.convert<std::string>();
}

// The file is written beside its final name and moved over it only once it is
// complete and on disk, so neither a failed write nor a crash can leave a
// truncated record or destroy the one already there; a write that fails is
// reported, never passed off as done.
void VciJson::serialize(const std::string& path) {
    try {
        std::ostringstream out;
        writeObject(*object, out);
        DiskSync::replaceFile(path, out.str());
    } catch (const std::exception& error) {
        throw VciJsonException(SERIALIZE_FAILED + path + CAUSE_SEPARATOR + causeOf(error));
    } catch (...) {
        throw VciJsonException(SERIALIZE_FAILED + path + CAUSE_SEPARATOR + UNKNOWN_FAILURE);
    }
}

void VciJson::deserialize(const std::string& path) {
    if (!exist(path)) {
        throw VciJsonException(FILE_NOT_FOUND + path);
    }
    try {
        std::ifstream in;
        FileStreams::openForReading(in, path, std::ios::in);
        Poco::JSON::Parser parser(new Poco::JSON::ParseHandler(false));
        const Poco::Dynamic::Var result = parser.parse(in);
        object = result.extract<Poco::JSON::Object::Ptr>();
    } catch (const std::exception& error) {
        throw VciJsonException(DESERIALIZE_FAILED + path + CAUSE_SEPARATOR + causeOf(error));
    } catch (...) {
        throw VciJsonException(DESERIALIZE_FAILED + path + CAUSE_SEPARATOR + UNKNOWN_FAILURE);
    }
}

}  // namespace vci
