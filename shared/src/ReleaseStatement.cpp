/*
 * Decides whether a signed JSON statement about a release may be used, and turns it into a
 * ReleaseStatement. acceptStatement reads both files within a size limit, has
 * ReleaseStatement::parse check the form, then has the verifier check the signature, and last
 * compares the contents with what the caller expects. Parsing comes first because the verifier
 * needs the version the statement names. A broken rule ends the work with a StatementRefused that
 * carries the rule and a detail. Times are handled as seconds since 1970 in UTC, with parseTime
 * and formatTime converting from and to text.
 */
#include "vci/ReleaseStatement.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "vci/FileStreams.h"
#include "vci/VciConstants.h"

namespace vci {

namespace {

// Names the serial both in the JSON and among the signature's signed fields, so a change here
// affects both lookups.
constexpr const char* SERIAL_FIELD = "serial";
constexpr std::size_t SHA256_HEX = 64;
constexpr std::size_t MAX_FILES = 4096;

// Being noreturn, it can end a branch of a function that has to return a value, as in the catch of
// countAt.
[[noreturn]] void malformed(const std::string& detail) { throw StatementRefused(STATEMENT_MALFORMED, detail); }

Poco::JSON::Object::Ptr objectAt(const Poco::JSON::Object::Ptr& parent, const std::string& name) {
    if (!parent->has(name) || !parent->isObject(name)) malformed("no object " + name);
    return parent->getObject(name);
}

// Numbers are refused rather than turned into text, and empty text is refused too, so callers need
// no check of their own for it.
std::string textAt(const Poco::JSON::Object::Ptr& parent, const std::string& name) {
    if (!parent->has(name)) malformed("no field " + name);
    const Poco::Dynamic::Var value = parent->get(name);
    if (!value.isString()) malformed(name + " is no text");
    const std::string text = value.extract<std::string>();
    if (text.empty()) malformed(name + " is empty");
    return text;
}

// Whole numbers only: a serial or size of 1.5 or "12" is no number of this format.
std::uint64_t countAt(const Poco::JSON::Object::Ptr& parent, const std::string& name) {
    if (!parent->has(name)) malformed("no field " + name);
    const Poco::Dynamic::Var value = parent->get(name);
    if (!value.isInteger()) malformed(name + " is no whole number");
    try {
        // The sign is tested before the cast, because -1 cast to 64 unsigned bits would become
        // 18446744073709551615. The refusal thrown here is no Poco::Exception, so the catch below
        // lets it through.
        if (value.isSigned()) {
            const Poco::Int64 number = value.convert<Poco::Int64>();
            if (number < 0) malformed(name + " is negative");
            return static_cast<std::uint64_t>(number);
        }
        return value.convert<Poco::UInt64>();
    } catch (const Poco::Exception&) {
        malformed(name + " is out of range");
    }
}

// Capitals are refused, so a digest has just one spelling.
bool isLowerHex(const std::string& text) {
    return text.size() == SHA256_HEX && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// One plain name of the release folder, as the release data names its files.
bool isPlainName(const std::string& name) {
    // Both slashes and the colon are refused on every platform, so neither "a/b" nor "C:a" passes.
    // A NUL would cut the name short wherever it is used as a C string.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string readBounded(const std::string& path, std::size_t limit) {
    std::ifstream input;
    FileStreams::openForReading(input, path, std::ios::binary);
    if (!input) malformed("cannot be read");
    std::string text;
    // One byte more than the limit is asked for, to tell a full file from one too large: with a
    // limit of 10, a file of 10 bytes yields 10 and passes, a longer one yields 11 and is refused
    // without being read to its end.
    text.resize(limit + 1);
    input.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(input.gcount()));
    if (text.size() > limit) malformed("larger than " + std::to_string(limit) + " bytes");
    return text;
}

// Days from 1970-01-01, negative before it. Years are counted from March, so that a leap day falls
// at the end, and grouped in eras of 400 years, or 146097 days. For 1970-01-01 the year becomes
// 1969, the era 4, the year of the era 369 and its day 135080; 4 * 146097 + 135080 - 719468 is 0.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    // Division truncates towards zero, so 399 is taken off first to round a negative year down: -1
    // gives era -1, and yearOfEra stays within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // March becomes month 0 and February 11; adding -3 to an unsigned wraps round to the right
    // result. The fraction yields the days before the month: 0 for March, 31 for April, 61 for
    // May.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

}  // namespace

// The three pieces are joined with nothing between them, so any spacing has to be part of the
// pieces.
StatementRefused::StatementRefused(const std::string& rule, const std::string& detail)
    : std::runtime_error(std::string(STATEMENT_REFUSED) + rule + detail) {}

// The pointer leads into files and holds only while that vector is neither changed nor destroyed.
// Names must match exactly.
const ReleaseStatement::File* ReleaseStatement::file(const std::string& name) const {
    for (const auto& entry : files) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

// Bad text is a std::invalid_argument here; parse turns it into a StatementRefused.
std::int64_t ReleaseStatement::parseTime(const std::string& text) {
    // Exactly YYYY-MM-DDTHH:MM:SSZ: the form the packaging writes.
    static const char* const FORM = "dddd-dd-ddTdd:dd:ddZ";
    // The length goes first: it keeps the index into FORM in range and the substrings below
    // complete.
    if (text.size() != 20) throw std::invalid_argument("not a UTC time: " + text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (FORM[i] == 'd' ? !digit : text[i] != FORM[i]) throw std::invalid_argument("not a UTC time: " + text);
    }
    const auto number = [&text](std::size_t at, std::size_t length) { return std::stoi(text.substr(at, length)); };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // Second 60 is let through for a leap second and counts as the first second of the next
    // minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        throw std::invalid_argument("not a UTC time: " + text);
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
           minute * 60 + second;
}

std::string ReleaseStatement::formatTime(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Times before 1970 leave a negative remainder; borrowing a day puts it back in range. For -1
    // this gives day -1 and 86399, printed as 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // civil from days
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Leap days are taken out before dividing by 365. On the era's last day, 146096, this leaves
    // 145999 and year 399, where a plain division would give 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts months from March: 0 is March, 9 December, 10 January. January and February belong
    // to the next calendar year, which the line below adds.
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month,
                  day, static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return text;
}

ReleaseStatement ReleaseStatement::parse(const std::string& json) {
    // Checked here as well as in readBounded, since parse can be called with text from elsewhere,
    // and before the parser does any work.
    if (json.size() > MAX_BYTES) malformed("larger than " + std::to_string(MAX_BYTES) + " bytes");
    Poco::JSON::Object::Ptr root;
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var parsed = parser.parse(json);
        // An array or a bare value is valid JSON too, but not a statement.
        if (parsed.type() != typeid(Poco::JSON::Object::Ptr)) malformed("not one JSON object");
        root = parsed.extract<Poco::JSON::Object::Ptr>();
    } catch (const StatementRefused&) {
        throw;
    } catch (const Poco::Exception& e) {
        malformed("not JSON: " + e.displayText());
    }
    if (!root) malformed("not one JSON object");

    ReleaseStatement statement;
    const Poco::JSON::Object::Ptr channel = objectAt(root, "channel");
    statement.environment = textAt(channel, "environment");
    statement.release = textAt(channel, "release");
    statement.serial = countAt(root, SERIAL_FIELD);
    try {
        statement.signedAt = parseTime(textAt(root, "signedAt"));
        statement.expiresAt = parseTime(textAt(root, "expiresAt"));
    } catch (const std::invalid_argument& e) {
        // Only the errors of parseTime arrive here; the refusals of textAt are another type and
        // pass unchanged.
        malformed(e.what());
    }
    statement.installerVersion = textAt(root, "installerVersion");
    statement.connectorVersion = textAt(root, "connectorVersion");

    if (!root->has("files") || !root->isArray("files")) malformed("no array files");
    const Poco::JSON::Array::Ptr files = root->getArray("files");
    if (files->size() > MAX_FILES) malformed("more than " + std::to_string(MAX_FILES) + " files");
    std::set<std::string> names;
    for (std::size_t i = 0; i < files->size(); ++i) {
        // An entry of another type gives a null pointer, which is refused before textAt could
        // follow it.
        const Poco::JSON::Object::Ptr entry = files->getObject(static_cast<unsigned>(i));
        if (!entry) malformed("file " + std::to_string(i) + " is no object");
        File file;
        file.name = textAt(entry, "name");
        file.size = countAt(entry, "size");
        file.sha256 = textAt(entry, "sha256");
        if (!isPlainName(file.name)) malformed("file name with a path: " + file.name);
        if (!isLowerHex(file.sha256)) malformed("sha256 of " + file.name + " is not 64 lowercase hex digits");
        // Unique names mean that file() has one possible answer for each.
        if (!names.insert(file.name).second) malformed("file named twice: " + file.name);
        statement.files.push_back(std::move(file));
    }
    // The text is kept exactly as received, not written anew from the parsed fields.
    statement.json = json;
    return statement;
}

// The order of the checks decides which rule is reported when several are broken. The statement is
// returned only after all of them pass.
ReleaseStatement acceptStatement(const std::string& jsonPath, const std::string& signaturePath,
                                 const SignatureVerifier& verifier, const StatementExpectations& expected) {
    ReleaseStatement statement = ReleaseStatement::parse(readBounded(jsonPath, ReleaseStatement::MAX_BYTES));
    statement.signature = readBounded(signaturePath, ReleaseStatement::MAX_SIGNATURE_BYTES);
    try {
        // The signed comment names the statement's own version: a statement of
        // another version is then refused as such below, not as a bad signature.
        verifier.verify(jsonPath, signaturePath, RELEASE_STATEMENT_FILE, statement.installerVersion);
    } catch (const SignatureException& e) {
        throw StatementRefused(STATEMENT_BAD_SIGNATURE, e.what());
    }
    const std::string signedSerial = SignatureVerifier::signedField(signaturePath, SERIAL_FIELD);
    // Compared as text, so a signed serial of "007" does not match 7, nor does an empty one.
    if (signedSerial != std::to_string(statement.serial)) {
        throw StatementRefused(STATEMENT_BAD_SIGNATURE, "the trusted comment names serial '" + signedSerial +
                                                            "', the statement " + std::to_string(statement.serial));
    }
    // The tolerance allows for a clock that is somewhat off, and its last second still counts as
    // valid. The check on signedAt below grants the same in the other direction.
    if (expected.now > statement.expiresAt + ReleaseStatement::CLOCK_TOLERANCE_SECONDS) {
        throw StatementRefused(STATEMENT_EXPIRED, ReleaseStatement::formatTime(statement.expiresAt) + ", now is " +
                                                      ReleaseStatement::formatTime(expected.now));
    }
    if (statement.signedAt > expected.now + ReleaseStatement::CLOCK_TOLERANCE_SECONDS) {
        throw StatementRefused(STATEMENT_FROM_FUTURE, ReleaseStatement::formatTime(statement.signedAt) + ", now is " +
                                                          ReleaseStatement::formatTime(expected.now));
    }
    // An equal serial passes, so the same statement can be accepted again: with a lowest of 7, 7
    // is taken and 6 refused.
    if (statement.serial < expected.lowestSerial) {
        throw StatementRefused(STATEMENT_SERIAL_ROLLED_BACK,
                               std::to_string(statement.serial) + " < " + std::to_string(expected.lowestSerial));
    }
    if (statement.environment != expected.environment || statement.release != expected.release) {
        throw StatementRefused(STATEMENT_OTHER_CHANNEL, statement.channel() + ", this installer's is " +
                                                            expected.environment + "/" + expected.release);
    }
    if (statement.installerVersion != expected.installerVersion) {
        throw StatementRefused(STATEMENT_OTHER_VERSION, "installer " + statement.installerVersion +
                                                            ", the release data's " + expected.installerVersion);
    }
    // The statement may list more files than expected, but not fewer. Only names are looked up
    // here; size and sha256 are not compared with any file.
    for (const auto& name : expected.fileNames) {
        if (statement.file(name) == nullptr) throw StatementRefused(STATEMENT_UNLISTED_FILE, name);
    }
    return statement;
}

}  // namespace vci
