#pragma once

#include <map>
#include <string>

#include "vci/DownloadObserver.h"
#include "vci/WebServiceClientExport.h"

namespace vci {

// HTTP and HTTPS transactions and downloads with a number of attempts. One
// attempt of each kind is left to the concrete client.
class VCIWEBSERVICECLIENT_EXPORT WebServiceClient {
public:
    // Headers and parameters; always walked in ascending key order.
    using StringMap = std::map<const std::string, const std::string>;

    struct WebServiceResponse {
        // Nothing received yet: reads as neither success nor any HTTP status.
        static constexpr int NO_STATUS = 0;
        int status = NO_STATUS;
        std::string body;
    };

    // What one attempt reports: the exchange was carried out (whatever HTTP status
    // came back), it timed out, or the server sent no response.
    static constexpr int RESULT_COMPLETED = 200;
    static constexpr int RESULT_TIMED_OUT = 408;
    static constexpr int RESULT_NO_RESPONSE = 417;

    static constexpr const char* GET = "GET";
    static constexpr const char* POST = "POST";
    static constexpr const char* DOWNLOAD = "DOWNLOAD";

    static constexpr const char* ERROR_IN_URL = "Error in URL path";
    static constexpr const char* TRANSACTION_FAILED = "Transaction failed";
    static constexpr const char* UNSUPPORTED_REQUEST_TYPE = "Unsupported web service request type";
    static constexpr const char* UNHANDLED_EXCEPTION = "Unhandled exception";

    static const std::string proxyHostTag;
    static const std::string proxyPortTag;
    static const std::string proxyUserTag;
    static const std::string proxyPasswordTag;

    virtual ~WebServiceClient();

    virtual StringMap getProxySettings(const std::string& url) = 0;
    virtual int executeTransaction(const std::string& url, const StringMap& headers, const std::string& body,
                                   WebServiceResponse& response, int timeoutSeconds,
                                   const std::string& requestType) = 0;
    virtual int executeParameterTransaction(const std::string& url, const StringMap& parameters,
                                            WebServiceResponse& response, int timeoutSeconds,
                                            const std::string& requestType) = 0;
    virtual int executeDownload(const std::string& url, const StringMap& headers, const std::string& destinationPath,
                                WebServiceResponse& response, int timeoutSeconds, const std::string& requestType) = 0;
    // One download attempt whose file the observer sees. This one makes the plain
    // attempt and then shows the observer the finished file; a client that can
    // show the bytes as they arrive does so instead.
    virtual int executeObservedDownload(const std::string& url, const StringMap& headers,
                                        const std::string& destinationPath, WebServiceResponse& response,
                                        int timeoutSeconds, const std::string& requestType,
                                        DownloadObserver& observer);

    // Failures are WebServiceClientException; an HTTP error status is not one.
    // timeoutSeconds of 0 or less keeps the HTTP library's default; attempts of
    // 0 or less make one attempt.
    void makeWebServiceTransaction(const std::string& url, const StringMap& headers, const std::string& body,
                                   WebServiceResponse& response, int timeoutSeconds, int attempts,
                                   const std::string& requestType);
    void makeWebServiceTransaction(const std::string& url, const StringMap& parameters, WebServiceResponse& response,
                                   int timeoutSeconds, int attempts, const std::string& requestType);
    void makeWebServiceTransaction(const std::string& url, const StringMap& parameters, WebServiceResponse& response,
                                   int timeoutSeconds, int attempts);
    void makeWebServiceTransaction(const std::string& url, const StringMap& parameters, WebServiceResponse& response);
    // Writes the response body to destinationPath, whatever the HTTP status.
    void downloadFile(const std::string& url, const StringMap& headers, const std::string& destinationPath,
                      WebServiceResponse& response, int timeoutSeconds, int attempts);
    // The same, with the observer seeing the file's bytes; once it returns, the
    // observer has seen exactly what the file holds.
    void downloadFile(const std::string& url, const StringMap& headers, const std::string& destinationPath,
                      WebServiceResponse& response, int timeoutSeconds, int attempts, DownloadObserver& observer);

protected:
    // key=value pairs joined by "&", empty values left out, nothing encoded.
    std::string buildParamString(const StringMap& parameters) const;

private:
    template <typename Attempt>
    void runAttempts(const std::string& url, int attempts, Attempt attempt);
};

}  // namespace vci
