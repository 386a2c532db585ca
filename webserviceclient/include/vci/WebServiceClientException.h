#pragma once

#include <exception>
#include <string>

#include "vci/WebServiceClientExport.h"

namespace vci {

// The web service client's one failure type: the workflow maps it to exit code 77.
class VCIWEBSERVICECLIENT_EXPORT WebServiceClientException : public std::exception {
public:
    explicit WebServiceClientException(std::string message);
    ~WebServiceClientException() override;
    const char* what() const noexcept override;

private:
    std::string message;
};

}  // namespace vci
