/*
 * Drives PocoWebServiceClient against servers on the local machine and checks both what the caller
 * gets back and what reached the server. The fixture owns a recording TestHttpServer and one
 * response record filled with marker values, so a test can tell a reply from a record left alone.
 * A test registers replies by path, makes the call and then reads server.requests(), a list that
 * grows through the whole test. Tests that need a broken peer create a MisbehavingServer and count
 * its connections, one for each attempt.
 */
#include <gtest/gtest.h>

#include <string>

#include <Poco/Net/ServerSocket.h>

#include "TestServers.h"
#include "vci/PocoWebServiceClient.h"
#include "vci/WebServiceClientException.h"

using vci::PocoWebServiceClient;
using vci::WebServiceClient;
using vci::WebServiceClientException;

namespace {

// Markers put into the record before a test starts. No server here replies with them, so finding
// them afterwards means the client wrote nothing.
constexpr int UNTOUCHED_STATUS = 999;
const std::string UNTOUCHED_BODY = "left as it was";

class WebServiceClientTest : public ::testing::Test {
protected:
    WebServiceClientTest() {
        response.status = UNTOUCHED_STATUS;
        response.body = UNTOUCHED_BODY;
    }

    void expectUntouched() const {
        EXPECT_EQ(response.status, UNTOUCHED_STATUS);
        EXPECT_EQ(response.body, UNTOUCHED_BODY);
    }

    // Returns "no exception" on success, so that a call that passes cannot be mistaken for one
    // that threw an empty message. Only WebServiceClientException is caught; another type escapes
    // and fails the test.
    template <typename Call>
    std::string failureOf(Call call) {
        return clientFailureOf(call, "no exception");
    }

    TemporaryFolder folder;
    TestEnvironment environment{folder};
    TestHttpServer server;
    PocoWebServiceClient client;
    WebServiceClient::WebServiceResponse response;
};

TEST(WebServiceResponseTest, StartsWithAStatusThatIsNotSuccess) {
    WebServiceClient::WebServiceResponse fresh;
    EXPECT_NE(fresh.status, 200);
    EXPECT_TRUE(fresh.body.empty());
}

TEST_F(WebServiceClientTest, PostSendsHeadersAndBodyAndRecordsTheReply) {
    server.reply("/post", {201, {}, "answer"});
    // The reply is registered for /post and is found although the request adds a query. A header
    // with an empty value is not sent at all, and Content-Length is 10 because "<request/>" has
    // ten characters.
    client.makeWebServiceTransaction(server.url("/post?keep=1"), {{"X-B", "2"}, {"X-A", "1"}, {"X-Empty", ""}},
                                     "<request/>", response, 0, 3, "POST");
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, "answer");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].uri, "/post?keep=1");
    EXPECT_EQ(requests[0].body, "<request/>");
    EXPECT_EQ(requests[0].headers.at("X-A"), "1");
    EXPECT_EQ(requests[0].headers.at("X-B"), "2");
    EXPECT_EQ(requests[0].headers.count("X-Empty"), 0u);
    EXPECT_EQ(requests[0].headers.at("Content-Length"), "10");
}

TEST_F(WebServiceClientTest, GetReplacesTheQueryAlsoAfterARedirect) {
    server.reply("/start", {302, {{"Location", server.url("/end?old=1")}}, ""});
    // For GET the data argument becomes the query and replaces the one in the URL: orig=1
    // disappears and "q=1 2" is sent as q=1%202. The same happens to old=1 in the Location, and no
    // body is sent.
    client.makeWebServiceTransaction(server.url("/start?orig=1"), {}, "q=1 2", response, 0, 1, "GET");
    EXPECT_EQ(response.status, 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].uri, "/start?q=1%202");
    EXPECT_EQ(requests[1].uri, "/end?q=1%202");
    EXPECT_EQ(requests[1].body, "");
}

TEST_F(WebServiceClientTest, ParameterTransactionsSendTheEncodedParameterText) {
    // Parameters go out in key order, whatever order they are written in, and those with an empty
    // value are dropped, so c is missing. A space becomes %20, + becomes %2B and / becomes %2F.
    // Without a method argument the call is a POST; with GET the same text is the query.
    const WebServiceClient::StringMap parameters{{"b", "2"}, {"a", "x y"}, {"c", ""}, {"d", "1+1/2"}};
    client.makeWebServiceTransaction(server.url("/params"), parameters, response);
    client.makeWebServiceTransaction(server.url("/params"), parameters, response, 0, 1, "GET");
    // The only parameter is empty, so nothing remains to send and the body is empty.
    client.makeWebServiceTransaction(server.url("/params"), WebServiceClient::StringMap{{"z", ""}}, response, 5, 2);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "a=x%20y&b=2&d=1%2B1%2F2");
    EXPECT_EQ(requests[0].headers.count("Content-Type"), 0u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].uri, "/params?a=x%20y&b=2&d=1%2B1%2F2");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].body, "");
}

TEST_F(WebServiceClientTest, FailedAttemptsAreRepeatedUpToTheNumberAsked) {
    struct Case {
        MisbehavingServer::Behaviour behaviour;
        int attempts;
        int expectedConnections;
    };
    // An attempt count of zero or below still gives one attempt. The stalling rows rely on the
    // timeout of 1 passed below, since that server never answers or closes by itself.
    const Case cases[] = {
        {MisbehavingServer::Behaviour::DropAfterRequest, 0, 1},
        {MisbehavingServer::Behaviour::DropAfterRequest, -4, 1},
        {MisbehavingServer::Behaviour::DropAfterRequest, 3, 3},
        {MisbehavingServer::Behaviour::Stall, 2, 2},
    };
    for (const auto& c : cases) {
        // A new server for each row starts the connection count at zero.
        MisbehavingServer bad(c.behaviour);
        EXPECT_EQ(failureOf([&] {
                      client.makeWebServiceTransaction(bad.url("/x"), {}, "body", response, 1, c.attempts, "POST");
                  }),
                  "Transaction failed");
        EXPECT_EQ(bad.connections(), c.expectedConnections) << "attempts " << c.attempts;
        expectUntouched();
    }
}

TEST_F(WebServiceClientTest, OneAttemptReportsTimeoutAndMissingResponse) {
    MisbehavingServer dropping(MisbehavingServer::Behaviour::DropAfterRequest);
    MisbehavingServer stalling(MisbehavingServer::Behaviour::Stall);
    // A single attempt returns its outcome instead of throwing: 417 when the connection ends
    // without a reply, 408 when the time runs out. Neither server sends a status, so both numbers
    // come from the client, and they are returned without touching the record.
    EXPECT_EQ(client.executeTransaction(dropping.url("/"), {}, "", response, 0, "POST"), 417);
    EXPECT_EQ(client.executeTransaction(stalling.url("/"), {}, "", response, 1, "GET"), 408);
    expectUntouched();
}

TEST_F(WebServiceClientTest, DownloadsAreRetriedLikeTransactions) {
    MisbehavingServer bad(MisbehavingServer::Behaviour::DropAfterRequest);
    EXPECT_EQ(failureOf([&] { client.downloadFile(bad.url("/f"), {}, folder.join("f"), response, 0, 3); }),
              "Transaction failed");
    EXPECT_EQ(bad.connections(), 3);
}

TEST_F(WebServiceClientTest, ErrorStatusesAreStatusesNotExceptions) {
    for (const int status : {500, 404, 403}) {
        server.reply("/fail", {status, {}, "error " + std::to_string(status)});
        client.makeWebServiceTransaction(server.url("/fail"), {}, "", response, 0, 3, "POST");
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "error " + std::to_string(status));
    }
    // Three calls, each allowed three attempts, made three requests: an error status is a complete
    // answer and is not retried.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(WebServiceClientTest, DownloadWritesTheBodyWhateverTheStatus) {
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end after "zip".
    const std::string content("zip\0data\xff", 9);
    server.reply("/package.zip", {200, {}, content});
    server.reply("/missing.zip", {404, {}, "not here"});
    server.reply("/moved.zip", {302, {{"Location", server.url("/package.zip")}}, "redirect body"});
    const struct {
        std::string path;
        int status;
        std::string content;
    } cases[] = {{"/package.zip", 200, content}, {"/missing.zip", 404, "not here"}, {"/moved.zip", 200, content}};
    for (const auto& c : cases) {
        // The same destination is used for each case, so a later download must replace the earlier
        // file: the 8 bytes of "not here" may not leave the ninth byte of the package behind.
        const std::string destination = folder.join("download");
        client.downloadFile(server.url(c.path), {{"X-Token", "t"}}, destination, response, 0, 3);
        EXPECT_EQ(response.status, c.status) << c.path;
        // The content goes to the file only; the marker text in the record is cleared.
        EXPECT_EQ(response.body, "");
        EXPECT_EQ(readFile(destination), c.content) << c.path;
    }
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].uri, "/package.zip");
    EXPECT_EQ(requests[0].headers.at("X-Token"), "t");
}

TEST_F(WebServiceClientTest, DownloadIntoAnUnwritablePlaceFails) {
    server.reply("/package.zip", {200, {}, "data"});
    // The parent folders do not exist and the client does not create them. The server's 200 must
    // not show up in the record when the file could not be written.
    EXPECT_THROW(
        client.downloadFile(server.url("/package.zip"), {}, folder.join("no/such/folder/file"), response, 0, 3),
        WebServiceClientException);
    expectUntouched();
}

TEST_F(WebServiceClientTest, RedirectsAreFollowedWithMethodHeadersAndBody) {
    server.reply("/to", {200, {}, "arrived"});
    for (const int status : {301, 302, 303, 307, 308}) {
        // The blanks and the tab around the address must be trimmed before it is used.
        server.reply("/from", {status, {{"Location", " \t" + server.url("/to") + "  "}}, "moving"});
        // Requests pile up over the loop, so each status is judged by the two it adds. One attempt
        // is enough for both, which means that following a redirect does not use up an attempt.
        const auto before = server.requests().size();
        client.makeWebServiceTransaction(server.url("/from"), {{"X-A", "1"}}, "payload", response, 0, 1, "POST");
        EXPECT_EQ(response.status, 200) << status;
        EXPECT_EQ(response.body, "arrived");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests.back().uri, "/to");
        // POST and its body are kept for all five statuses, also for 303, where HTTP clients
        // commonly change to GET.
        EXPECT_EQ(requests.back().method, "POST");
        EXPECT_EQ(requests.back().body, "payload");
        EXPECT_EQ(requests.back().headers.at("X-A"), "1");
    }
}

TEST_F(WebServiceClientTest, NotModifiedAndRedirectsWithoutLocationEndTheExchange) {
    // 304 is final even with a Location. A redirect is also final when its Location is absent or
    // only blanks, and its own status and body are then the result.
    server.reply("/cached", {304, {{"Location", server.url("/to")}}, ""});
    server.reply("/nowhere", {301, {}, "moved body"});
    server.reply("/blank", {302, {{"Location", "   "}}, "blank body"});
    client.makeWebServiceTransaction(server.url("/cached"), {}, "", response, 0, 1, "POST");
    EXPECT_EQ(response.status, 304);
    client.makeWebServiceTransaction(server.url("/nowhere"), {}, "", response, 0, 1, "POST");
    EXPECT_EQ(response.status, 301);
    EXPECT_EQ(response.body, "moved body");
    client.makeWebServiceTransaction(server.url("/blank"), {}, "", response, 0, 1, "POST");
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(WebServiceClientTest, TwentyRedirectsLeaveTheRecordUntouched) {
    server.reply("/loop", {302, {{"Location", server.url("/loop")}}, "again"});
    client.makeWebServiceTransaction(server.url("/loop"), {}, "", response, 0, 3, "POST");
    // The chain ends after 20 requests without an exception and without a new start, although
    // three attempts were allowed. A caller can notice this only by the record, which stays as it
    // was.
    EXPECT_EQ(server.requests().size(), 20u);
    expectUntouched();
}

TEST_F(WebServiceClientTest, RedirectToAnotherHostNameIsFollowed) {
    server.reply("/from", {307, {{"Location", server.url("/to", "localhost")}}, ""});
    client.makeWebServiceTransaction(server.url("/from"), {}, "", response, 0, 1, "POST");
    EXPECT_EQ(response.status, 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].host, "localhost:" + std::to_string(server.port()));
}

TEST_F(WebServiceClientTest, RelativeLocationIsNotResolvedAndFails) {
    server.reply("/from", {302, {{"Location", "/to"}}, ""});
    // Only absolute addresses are followed. The failure is not repeated: one request arrives
    // despite three attempts.
    EXPECT_THROW(client.makeWebServiceTransaction(server.url("/from"), {}, "", response, 0, 3, "POST"),
                 WebServiceClientException);
    EXPECT_EQ(server.requests().size(), 1u);
    expectUntouched();
}

TEST_F(WebServiceClientTest, RefusesWhatCannotBeSent) {
    EXPECT_EQ(failureOf([&] { client.makeWebServiceTransaction("", {}, "", response, 0, 3, "POST"); }),
              "Error in URL path");
    EXPECT_EQ(failureOf([&] { client.downloadFile("", {}, folder.join("f"), response, 0, 3); }), "Error in URL path");
    // Method names are case-sensitive, so "get" is refused like "PUT" and the empty name.
    for (const char* type : {"PUT", "get", ""}) {
        EXPECT_EQ(failureOf([&] { client.makeWebServiceTransaction(server.url("/"), {}, "", response, 0, 3, type); }),
                  "Unsupported web service request type");
    }
    // The refusals above come before anything is sent.
    EXPECT_TRUE(server.requests().empty());

    unsigned short closedPort;
    {
        // Port 0 lets the system choose a free port. The socket closes at the end of the block,
        // which leaves a port number with no listener behind it.
        Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
        closedPort = probe.address().port();
    }
    // An unsupported scheme, a port where nobody listens and an IPv6 address without its closing
    // bracket. The wording of the error is left open, but it must differ from the one for used-up
    // attempts.
    const std::string urls[] = {"ftp://127.0.0.1/x", "http://127.0.0.1:" + std::to_string(closedPort) + "/",
                                "http://[::1/"};
    for (const auto& url : urls) {
        const std::string message =
            failureOf([&] { client.makeWebServiceTransaction(url, {}, "", response, 0, 3, "POST"); });
        EXPECT_NE(message, "no exception") << url;
        EXPECT_NE(message, "Transaction failed") << url;
    }
    expectUntouched();
}

}  // namespace
