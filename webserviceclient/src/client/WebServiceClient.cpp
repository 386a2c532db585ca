#include "vci/WebServiceClient.h"

#include <vector>

#include <Poco/Exception.h>
#include <Poco/FileStream.h>

#include "vci/WebServiceClientException.h"

namespace vci {

const std::string WebServiceClient::proxyHostTag = "tqf.proxyHost.override";
const std::string WebServiceClient::proxyPortTag = "tqf.proxyPort.override";
const std::string WebServiceClient::proxyUserTag = "tqf.proxyUser.override";
const std::string WebServiceClient::proxyPasswordTag = "tqf.proxyPassword.override";

WebServiceClient::~WebServiceClient() = default;

DownloadObserver::~DownloadObserver() = default;

template <typename Attempt>
void WebServiceClient::runAttempts(const std::string& url, int attempts, Attempt attempt) {
    if (url.empty()) throw WebServiceClientException(ERROR_IN_URL);
    for (int made = 1;; ++made) {
        if (attempt() == RESULT_COMPLETED) return;
        if (made >= attempts) throw WebServiceClientException(TRANSACTION_FAILED);
    }
}

void WebServiceClient::makeWebServiceTransaction(const std::string& url, const StringMap& headers,
                                                 const std::string& body, WebServiceResponse& response,
                                                 int timeoutSeconds, int attempts, const std::string& requestType) {
    runAttempts(url, attempts,
                [&] { return executeTransaction(url, headers, body, response, timeoutSeconds, requestType); });
}

void WebServiceClient::makeWebServiceTransaction(const std::string& url, const StringMap& parameters,
                                                 WebServiceResponse& response, int timeoutSeconds, int attempts,
                                                 const std::string& requestType) {
    runAttempts(url, attempts,
                [&] { return executeParameterTransaction(url, parameters, response, timeoutSeconds, requestType); });
}

void WebServiceClient::makeWebServiceTransaction(const std::string& url, const StringMap& parameters,
                                                 WebServiceResponse& response, int timeoutSeconds, int attempts) {
    makeWebServiceTransaction(url, parameters, response, timeoutSeconds, attempts, POST);
}

void WebServiceClient::makeWebServiceTransaction(const std::string& url, const StringMap& parameters,
                                                 WebServiceResponse& response) {
    makeWebServiceTransaction(url, parameters, response, 0, 0, POST);
}

void WebServiceClient::downloadFile(const std::string& url, const StringMap& headers,
                                    const std::string& destinationPath, WebServiceResponse& response,
                                    int timeoutSeconds, int attempts) {
    runAttempts(url, attempts, [&] {
        return executeDownload(url, headers, destinationPath, response, timeoutSeconds, DOWNLOAD);
    });
}

void WebServiceClient::downloadFile(const std::string& url, const StringMap& headers,
                                    const std::string& destinationPath, WebServiceResponse& response,
                                    int timeoutSeconds, int attempts, DownloadObserver& observer) {
    runAttempts(url, attempts, [&] {
        return executeObservedDownload(url, headers, destinationPath, response, timeoutSeconds, DOWNLOAD, observer);
    });
}

int WebServiceClient::executeObservedDownload(const std::string& url, const StringMap& headers,
                                              const std::string& destinationPath, WebServiceResponse& response,
                                              int timeoutSeconds, const std::string& requestType,
                                              DownloadObserver& observer) {
    const int result = executeDownload(url, headers, destinationPath, response, timeoutSeconds, requestType);
    if (result != RESULT_COMPLETED) return result;
    observer.restart();
    Poco::FileInputStream input(destinationPath, std::ios::in | std::ios::binary);
    std::vector<char> buffer(256 * 1024);
    while (input.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || input.gcount() > 0) {
        observer.written(buffer.data(), static_cast<std::size_t>(input.gcount()));
    }
    if (input.bad()) throw Poco::ReadFileException(destinationPath);
    return result;
}

std::string WebServiceClient::buildParamString(const StringMap& parameters) const {
    std::string text;
    for (const auto& [key, value] : parameters) {
        if (!value.empty()) text += key + "=" + value + "&";
    }
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace vci
