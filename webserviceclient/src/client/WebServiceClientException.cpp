#include "vci/WebServiceClientException.h"

#include <utility>

namespace vci {

WebServiceClientException::WebServiceClientException(std::string text) : message(std::move(text)) {}

WebServiceClientException::~WebServiceClientException() = default;

const char* WebServiceClientException::what() const noexcept { return message.c_str(); }

}  // namespace vci
