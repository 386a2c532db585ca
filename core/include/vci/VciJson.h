#pragma once

#include <exception>
#include <string>

#include <Poco/JSON/Object.h>

#include "vci/CoreExport.h"

namespace vci {

class VCICORE_EXPORT VciJsonException : public std::exception {
public:
    explicit VciJsonException(std::string message) : message(std::move(message)) {}
    ~VciJsonException() override = default;
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

// A flat set of text keys and text values, stored as a JSON object on disk.
// Copies share the object.
class VCICORE_EXPORT VciJson {
public:
    VciJson();
    VciJson(const VciJson& other) = default;
    VciJson& operator=(const VciJson& other) = default;
    virtual ~VciJson();

    virtual bool exist(const std::string& path);
    virtual void setValue(std::string key, std::string value);
    virtual std::string getValue(const std::string& key);
    virtual void serialize(const std::string& path);
    virtual void deserialize(const std::string& path);

private:
    Poco::JSON::Object::Ptr object;
};

}  // namespace vci
