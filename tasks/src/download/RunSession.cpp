#include "vci/RunSession.h"

#include <mutex>

#include "vci/WebServiceClientFactory.h"

namespace vci {

namespace {

std::mutex& guard() {
    static std::mutex mutex;
    return mutex;
}

RunSession*& inForce() {
    static RunSession* session = nullptr;
    return session;
}

}  // namespace

RunSession::RunSession() : sessionReleaseData(std::make_shared<Downloader::SharedReleaseData>()) {
    std::lock_guard<std::mutex> lock(guard());
    inForce() = this;
}

RunSession::~RunSession() {
    std::lock_guard<std::mutex> lock(guard());
    if (inForce() == this) inForce() = nullptr;
}

std::shared_ptr<WebServiceClient> RunSession::client() {
    std::lock_guard<std::mutex> lock(guard());
    RunSession* session = inForce();
    if (session == nullptr) return WebServiceClientFactory().createWebServiceClient();
    if (!session->sessionClient) session->sessionClient = WebServiceClientFactory().createWebServiceClient();
    return session->sessionClient;
}

std::shared_ptr<Downloader::SharedReleaseData> RunSession::releaseData() {
    std::lock_guard<std::mutex> lock(guard());
    RunSession* session = inForce();
    return session == nullptr ? nullptr : session->sessionReleaseData;
}

}  // namespace vci
