/*
 * Checks that the service, given a certificate and key, serves a release file over HTTPS and
 * announces an https address in its log. The test makes a certificate, starts the service with it
 * and downloads through a client that trusts that certificate alone as its authority file. The
 * client's TLS objects live in an inner block, so they are gone before the library is shut down.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>
#include "vci/testsupport/ReleaseServiceProcess.h"
#include "vci/testsupport/TemporaryFolder.h"

using vci::testsupport::ReleaseServiceProcess;
using vci::testsupport::TemporaryFolder;


namespace {

// A certificate for 127.0.0.1, made by the openssl tool for this test only.
void makeCertificate(const std::string& certificate, const std::string& key) {
    // The certificate is self-signed, and -nodes leaves the key without a passphrase, so nothing
    // has to be typed. The subjectAltName names the address the client connects to.
    Poco::ProcessHandle handle = Poco::Process::launch(
        "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                    "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out",
                    certificate});
    // The files must be complete before their paths go to the service.
    ASSERT_EQ(0, handle.wait());
}

}  // namespace

TEST(ReleaseServiceTls, AnswersOverHttpsWithHttpsUrls) {
    TemporaryFolder temporary;
    const std::string folder = temporary.path();
    Poco::File(folder + "/releases/2.0.0.0").createDirectories();
    for (const std::string file : {"vespraconnectorinstaller.zip", "linux64.zip"}) {
        // The content is the file's own name, which the download is compared with below.
        std::ofstream(folder + "/releases/2.0.0.0/" + file) << file;
    }
    const std::string certificate = folder + "/cert.pem";
    const std::string key = folder + "/key.pem";
    makeCertificate(certificate, key);

    {
        ReleaseServiceProcess service(folder + "/releases", {"--tls", certificate, key});
        Poco::Net::initializeSSL();
        {
            // The self-signed certificate doubles as the client's authority file; without it
            // VERIFY_STRICT would reject the connection.
            Poco::Net::Context::Ptr context = new Poco::Net::Context(
                Poco::Net::Context::TLS_CLIENT_USE, "", "", certificate, Poco::Net::Context::VERIFY_STRICT);
            Poco::Net::HTTPSClientSession session("127.0.0.1", service.port(), context);
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/releases/2.0.0.0/linux64.zip",
                                           Poco::Net::HTTPMessage::HTTP_1_1);
            session.sendRequest(request);
            Poco::Net::HTTPResponse response;
            std::string body;
            Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
            EXPECT_EQ(200, response.getStatus());
            EXPECT_EQ("linux64.zip", body);
        }
        Poco::Net::uninitializeSSL();
        EXPECT_TRUE(service.waitForLog("GET /releases/2.0.0.0/linux64.zip 200"));
        EXPECT_NE(std::string::npos, service.log().find("at https://127.0.0.1:"));
    }
}
