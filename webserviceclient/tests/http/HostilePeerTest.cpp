/*
 * Puts PocoWebServiceClient in front of peers that stall, drip, cut replies short, send too much
 * or close kept connections, and checks that it fails within its limits or recovers. Most tests
 * give a ScriptedServer a script that plays one connection, then run transact() for a reply held
 * in memory or download() for one written to a file. Both return the failure text, empty on
 * success. Connection counts show how often the client tried, so the reply heads normally ask for
 * the connection to be closed. Limits of a few seconds keep the failing cases short.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "TestServers.h"
#include "vci/PocoWebServiceClient.h"

using vci::PocoWebServiceClient;
using vci::TransferLimits;
using vci::WebServiceClient;
using namespace std::chrono_literals;

namespace {

constexpr int UNTOUCHED_STATUS = 999;
constexpr int ATTEMPTS = 3;
// 50000 bytes, which stays below the 65536 allowed for a reply, so transactions can take it too.
// The alphabet does not divide it evenly: the second half starts at byte 25000 with 'o', so a
// piece put in the wrong place changes the text.
const std::string CONTENT = [] {
    std::string text;
    for (int i = 0; i < 50000; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}();

// What a download showed its observer: after the download, exactly the file.
class SeenBytes : public vci::DownloadObserver {
public:
    // Forgets the bytes so far; without this, an attempt that begins the file again would append
    // to the remains of the one before.
    void restart() override { bytes.clear(); }
    void written(const char* data, std::size_t size) override { bytes.append(data, size); }
    std::string bytes;
};

// The limits catch different peers. One byte every 100 ms never pauses for the 1 s of
// stallTimeout, but brings only about 10 bytes a second against the 1000 required. A peer that is
// fast enough for that rate can be ended only by the 3 s deadlines. Tests that expect these
// failures depend on these proportions, so change them together with the pauses in the scripts.
TransferLimits shortLimits() {
    TransferLimits limits;
    limits.stallTimeout = 1s;
    limits.minimumBytesPerSecond = 1000;
    limits.rateWindow = 1s;
    limits.transactionDeadline = 3s;
    limits.downloadDeadline = 3s;
    limits.maxReplyBytes = 64 * 1024;
    return limits;
}

// Each line in headers must bring its own \r\n, since only the closing blank line is added here.
// Connection: close prevents reuse, so a further request needs a new connection and is counted.
std::string head(const std::string& status, const std::string& headers) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n";
}

// The length is only announced; callers may send fewer bytes to imitate a cut.
std::string lengthHead(std::size_t length, const std::string& more = "") {
    return head("200 OK", "Content-Length: " + std::to_string(length) + "\r\n" + more);
}

const std::string CHUNKED_HEAD = head("200 OK", "Transfer-Encoding: chunked\r\n");

// Splits the text into chunks of 7000 bytes with hexadecimal sizes: CONTENT gives seven of size
// 1b58 and a last one of 3e8, which is 1000. The closing zero chunk is left out on purpose of the
// callers: they append it when the body should count as complete.
std::string chunked(const std::string& text) {
    std::string body;
    for (std::size_t at = 0; at < text.size(); at += 7000) {
        const std::string part = text.substr(at, 7000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        body += std::string(size) + "\r\n" + part + "\r\n";
    }
    return body;
}

class HostilePeerTest : public ::testing::Test {
protected:
    HostilePeerTest() { response.status = UNTOUCHED_STATUS; }

    std::string transact(const std::string& url) {
        return clientFailureOf([&] { client.makeWebServiceTransaction(url, {}, "<q/>", response, 0, ATTEMPTS, "POST"); });
    }
    // Every download here is observed; the observer must end up with the file.
    std::string download(const std::string& url, int attempts = ATTEMPTS) {
        // A new observer for each call, while the target file stays. When a call resumes a file,
        // the observer must therefore also be given the part that was already there.
        SeenBytes seen;
        const std::string failure =
            clientFailureOf([&] { client.downloadFile(url, {}, target, response, 0, attempts, seen); });
        // Checked only on success, as a failed download may leave a part behind. Comparing inside
        // EXPECT_TRUE keeps a mismatch from printing the whole content.
        if (failure.empty()) EXPECT_TRUE(seen.bytes == readFile(target)) << "observer saw " << seen.bytes.size() << " bytes";
        return failure;
    }

    TemporaryFolder folder;
    TestEnvironment environment{folder};
    PocoWebServiceClient client{shortLimits()};
    WebServiceClient::WebServiceResponse response;
    // Shared by the downloads of a test, so what one leaves there is what the next one finds. It
    // is built from folder and has to be declared after it.
    const std::string target = folder.join("package.zip");
};

TEST_F(HostilePeerTest, ReplyOverTheSizeLimitFailsAtOnce) {
    const ScriptedServer::Script scripts[] = {
        [](ScriptedServer::Exchange& e) {
            e.receiveRequest();
            // No length is announced, so the client can notice the excess only by counting what
            // arrives. The loop ends when the client leaves and send() returns false.
            if (!e.send(head("200 OK", ""))) return;
            while (e.send(std::string(8192, 'x'))) {
            }
        },
        [](ScriptedServer::Exchange& e) {
            e.receiveRequest();
            // Announces 100 MiB and sends none of it: the head alone must be enough to refuse.
            e.send(lengthHead(100 * 1024 * 1024));
        },
    };
    for (const auto& script : scripts) {
        ScriptedServer server(script);
        EXPECT_EQ(transact(server.url("/releasedata")), "Reply larger than the limit of bytes: 65536");
        // One connection although three attempts were allowed, because a reply that is too large
        // is not asked for again.
        EXPECT_EQ(server.connections(), 1);
        EXPECT_EQ(response.status, UNTOUCHED_STATUS);
    }
}

TEST_F(HostilePeerTest, PeersThatStallOrDripFailEveryAttempt) {
    const struct {
        const char* what;
        ScriptedServer::Script script;
    } cases[] = {
        {"silent after the request",
         [](ScriptedServer::Exchange& e) {
             e.receiveRequest();
             e.holdOpen();
         }},
        {"dripping headers",
         [](ScriptedServer::Exchange& e) {
             e.receiveRequest();
             // The long header line makes the head alone take over 20 seconds at this pace, well
             // past the deadline, so the limits have to cover the head as well as the body.
             e.drip(lengthHead(2, std::string(200, 'X') + ": y\r\n") + "ok", 100ms);
         }},
        {"dripping body",
         [](ScriptedServer::Exchange& e) {
             e.receiveRequest();
             if (e.send(lengthHead(CONTENT.size()))) e.drip(CONTENT, 100ms);
         }},
        {"stalling after part of the body",
         [](ScriptedServer::Exchange& e) {
             e.receiveRequest();
             // The 100 bytes arrive at once and then nothing more, so progress at the start must
             // not excuse the silence after it.
             e.send(lengthHead(CONTENT.size()) + CONTENT.substr(0, 100));
             e.holdOpen();
         }},
        {"sending fast enough but never ending",
         [](ScriptedServer::Exchange& e) {
             e.receiveRequest();
             // About 40 KB a second satisfies the minimum rate and never stalls, which leaves the
             // download deadline. By then some 120 KB have come, more than maxReplyBytes, yet the
             // expected failure is not the size error: that limit is not applied to downloads.
             if (!e.send(head("200 OK", ""))) return;
             while (e.send(std::string(4096, 'x'))) std::this_thread::sleep_for(100ms);
         }},
    };
    for (const auto& c : cases) {
        ScriptedServer server(c.script);
        EXPECT_EQ(download(server.url("/package.zip")), "Transaction failed") << c.what;
        EXPECT_EQ(server.connections(), ATTEMPTS) << c.what;
        EXPECT_EQ(response.status, UNTOUCHED_STATUS) << c.what;
    }
    // The cases above use downloads; here a transaction meets a peer that drips both head and
    // body.
    ScriptedServer dripping([](ScriptedServer::Exchange& e) {
        e.receiveRequest();
        e.drip(lengthHead(CONTENT.size()) + CONTENT, 100ms);
    });
    EXPECT_EQ(transact(dripping.url("/releasedata")), "Transaction failed");
    EXPECT_EQ(dripping.connections(), ATTEMPTS);
}

TEST_F(HostilePeerTest, TlsHandshakeThatStallsOrDripsFailsEveryAttempt) {
    MisbehavingServer silent(MisbehavingServer::Behaviour::Stall);
    // The https scheme makes the client open with a handshake, which this server never answers, so
    // the limits must already hold before any HTTP is exchanged.
    EXPECT_EQ(transact(silent.url("/releasedata", "https")), "Transaction failed");
    EXPECT_EQ(silent.connections(), ATTEMPTS);

    // A record header announcing a long handshake message, whose bytes then drip.
    ScriptedServer dripping([](ScriptedServer::Exchange& e) {
        // The client speaks TLS here, so the script does not wait for a request head. The length 5
        // is needed because the last byte is zero. 0x4000 is 16384, the number of bytes that
        // follow, and at 100 ms each they would take about 27 minutes.
        if (e.send(std::string("\x16\x03\x03\x40\x00", 5))) e.drip(std::string(16384, '\0'), 100ms);
    });
    EXPECT_EQ(transact(dripping.url("/releasedata", "https")), "Transaction failed");
    EXPECT_EQ(dripping.connections(), ATTEMPTS);
    EXPECT_EQ(response.status, UNTOUCHED_STATUS);
}

TEST_F(HostilePeerTest, BodiesCutShortAreRetriedAndThenFail) {
    // In the second case all 50000 bytes arrive and only the zero chunk is missing, which must
    // still count as cut. In the third, the first chunk takes 7008 bytes with its size line and
    // line ends, so 9000 falls inside the second. The last one stops after one digit of a size.
    const struct {
        const char* what;
        std::string reply;
    } cases[] = {
        {"fewer bytes than announced", lengthHead(CONTENT.size()) + CONTENT.substr(0, 1000)},
        {"chunked, closed between chunks", CHUNKED_HEAD + chunked(CONTENT)},
        {"chunked, closed inside a chunk", CHUNKED_HEAD + chunked(CONTENT).substr(0, 9000)},
        {"chunked, closed inside a size line", CHUNKED_HEAD + chunked(CONTENT.substr(0, 7000)) + "1"},
    };
    for (const auto& c : cases) {
        ScriptedServer server([&](ScriptedServer::Exchange& e) {
            e.receiveRequest();
            e.send(c.reply);
        });
        EXPECT_EQ(transact(server.url("/releasedata")), "Transaction failed") << c.what;
        EXPECT_EQ(download(server.url("/package.zip")), "Transaction failed") << c.what;
        // Three attempts by the transaction and three by the download, both on the same server.
        EXPECT_EQ(server.connections(), 2 * ATTEMPTS) << c.what;
        EXPECT_EQ(response.status, UNTOUCHED_STATUS) << c.what;
    }
}

TEST_F(HostilePeerTest, CompleteChunkedAndUnannouncedBodiesAreAccepted) {
    // The first reply has a trailer after the zero chunk, which must not end up in the body. The
    // last has neither length nor chunks, so the closing of the connection is its regular end and
    // not a cut.
    const std::string replies[] = {
        CHUNKED_HEAD + chunked(CONTENT) + "0\r\nX-Trailer: t\r\n\r\n",
        CHUNKED_HEAD + chunked(CONTENT) + "0\r\n\r\n",
        head("200 OK", "") + CONTENT,
    };
    for (const auto& reply : replies) {
        ScriptedServer server([&](ScriptedServer::Exchange& e) {
            e.receiveRequest();
            e.send(reply);
        });
        EXPECT_EQ(transact(server.url("/releasedata")), "");
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, CONTENT);
        EXPECT_EQ(download(server.url("/package.zip")), "");
        EXPECT_EQ(readFile(target), CONTENT);
        EXPECT_EQ(server.connections(), 2);
    }
}

TEST_F(HostilePeerTest, AnAttemptAfterACutOneCanSucceed) {
    ScriptedServer server([](ScriptedServer::Exchange& e) {
        e.receiveRequest();
        // index is 0 for the first connection, which gets 10 of the 50000 bytes. Those 10 must be
        // dropped before the second answer is stored, or the body would begin with them twice.
        e.send(e.index == 0 ? lengthHead(CONTENT.size()) + CONTENT.substr(0, 10) : lengthHead(CONTENT.size()) + CONTENT);
    });
    EXPECT_EQ(transact(server.url("/releasedata")), "");
    EXPECT_EQ(response.body, CONTENT);
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(HostilePeerTest, CutDownloadResumesWhereItStopped) {
    const std::size_t half = CONTENT.size() / 2;
    // Positions in Content-Range count from zero and include the last byte, hence bytes
    // 25000-49999/50000.
    const std::string rest = "Content-Range: bytes " + std::to_string(half) + "-" +
                             std::to_string(CONTENT.size() - 1) + "/" + std::to_string(CONTENT.size()) + "\r\n";
    const struct {
        const char* what;
        std::string answerToTheRange;
        int connections;
    } cases[] = {
        {"partial content that continues the file",
         head("206 Partial Content", "Content-Length: " + std::to_string(CONTENT.size() - half) + "\r\n" + rest) +
             CONTENT.substr(half),
         2},
        {"the whole file again", lengthHead(CONTENT.size()) + CONTENT, 2},
        {"partial content from elsewhere",
         head("206 Partial Content", "Content-Length: 10\r\nContent-Range: bytes 0-9/" +
                                         std::to_string(CONTENT.size()) + "\r\n") +
             CONTENT.substr(0, 10),
         3},
    };
    // The first connection delivers half the file and an ETag, the second is asked for the rest.
    // If its answer starts at byte 0 instead of 25000, the client must discard it and ask for the
    // whole file without a Range, which is the third connection of the last case.
    for (const auto& c : cases) {
        ScriptedServer server([&](ScriptedServer::Exchange& e) {
            const std::string request = e.receiveRequest();
            if (e.index == 0) {
                e.send(lengthHead(CONTENT.size(), "ETag: \"v1\"\r\n") + CONTENT.substr(0, half));
            } else if (request.find("Range: bytes=") != std::string::npos) {
                e.send(c.answerToTheRange);
            } else {
                e.send(lengthHead(CONTENT.size()) + CONTENT);
            }
        });
        EXPECT_EQ(download(server.url("/package.zip")), "") << c.what;
        // The caller sees 200 even when the file was completed by a 206.
        EXPECT_EQ(response.status, 200) << c.what;
        EXPECT_TRUE(readFile(target) == CONTENT) << c.what;
        const auto heads = server.requestHeads();
        // Stops the test here on a wrong count, since heads[1] is read below.
        ASSERT_EQ(heads.size(), static_cast<std::size_t>(c.connections)) << c.what;
        EXPECT_EQ(heads[0].find("Range:"), std::string::npos);
        EXPECT_NE(heads[1].find("Range: bytes=" + std::to_string(half) + "-\r\n"), std::string::npos) << c.what;
        // The ETag goes back as If-Range, so that a server whose file has changed sends it whole
        // instead of a part that does not fit.
        EXPECT_NE(heads[1].find("If-Range: \"v1\"\r\n"), std::string::npos) << c.what;
    }
}

// A redirect's body and a part written by a call that gave up are not part of
// what the observer ends with; it still sees the file's bytes once, in order.
TEST_F(HostilePeerTest, ObserverEndsWithTheFileAcrossRedirectsAndAResumeByALaterCall) {
    const std::size_t half = CONTENT.size() / 2;
    ScriptedServer server([&](ScriptedServer::Exchange& e) {
        const std::string request = e.receiveRequest();
        if (request.find("GET /moved") != std::string::npos) {
            // The script uses server itself, which works because it runs only once a client has
            // connected, after the object is built.
            e.send(head("302 Found", "Location: " + server.url("/package.zip") + "\r\nContent-Length: 5\r\n") + "moved");
        } else if (request.find("Range: bytes=") != std::string::npos) {
            e.send(head("206 Partial Content", "Content-Length: " + std::to_string(CONTENT.size() - half) +
                                                   "\r\nContent-Range: bytes " + std::to_string(half) + "-" +
                                                   std::to_string(CONTENT.size() - 1) + "/" +
                                                   std::to_string(CONTENT.size()) + "\r\n") +
                   CONTENT.substr(half));
        } else {
            e.send(lengthHead(CONTENT.size(), "ETag: \"v1\"\r\n") + CONTENT.substr(0, half));
        }
    });
    // One attempt, so the cut ends the call, and its 25000 bytes stay in the target. The next call
    // continues from them, with a new observer that must still receive the first half.
    EXPECT_NE(download(server.url("/moved"), 1), "");
    EXPECT_EQ(readFile(target), CONTENT.substr(0, half));
    EXPECT_EQ(download(server.url("/moved"), 1), "");
    EXPECT_TRUE(readFile(target) == CONTENT);
    // Two calls, each with one request for /moved and one for /package.zip.
    EXPECT_EQ(server.requestHeads().size(), 4u);
}

// A server that keeps connections open gets the next requests over the same one;
// one it closed while idle costs neither an attempt nor a failure, and one that
// drops a reused connection mid-answer is a failed attempt as before.
TEST_F(HostilePeerTest, KeptConnectionIsReusedAndOneClosedMeanwhileIsReplaced) {
    // Without Connection: close an HTTP/1.1 connection stays open, and the length tells the client
    // where the answer ends. head() cannot be used here because it always asks for closing.
    const std::string keptHead = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(CONTENT.size()) + "\r\n\r\n";
    ScriptedServer server([&](ScriptedServer::Exchange& e) {
        if (e.index == 0) {
            // Two answers, then the server lets the connection go as the
            // third request arrives on it.
            for (int answered = 0; answered < 2; ++answered) {
                e.receiveRequest();
                if (!e.send(keptHead + CONTENT)) return;
            }
            // Reads the third request and returns without a reply, which ends this connection
            // before any byte of an answer.
            e.receiveRequest();
        } else {
            e.receiveRequest();
            e.send(lengthHead(CONTENT.size()) + CONTENT);
        }
    });
    // With a single attempt allowed, success means that no attempt was lost along the way.
    EXPECT_EQ(download(server.url("/first.zip"), 1), "");
    EXPECT_EQ(download(server.url("/second.zip"), 1), "");
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(transact(server.url("/releasedata")), "") << "third";
    // The POST was sent again on a new connection, which took the else branch of the script.
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(response.status, 200);
    // A kept connection cut inside its next answer: the answer had begun, so
    // the cut is the attempt's failure, not a closed idle connection.
    ScriptedServer cutting([&](ScriptedServer::Exchange& e) {
        e.receiveRequest();
        // A further connection would get no answer but would still be counted, so the final check
        // for one connection shows that the client did not try again.
        if (e.index > 0) return;
        e.send(keptHead + CONTENT);
        e.receiveRequest();
        e.send(keptHead + CONTENT.substr(0, 100));
    });
    EXPECT_EQ(download(cutting.url("/a.zip"), 1), "");
    EXPECT_NE(download(cutting.url("/b.zip"), 1), "");
    EXPECT_EQ(cutting.connections(), 1);
}

TEST_F(HostilePeerTest, RedirectFromHttpsToPlainHttpIsRefused) {
    if (!trustedRootsFollowTheEnvironment()) GTEST_SKIP() << TRUSTED_ROOTS_FIXED;
    TestHttpServer plain;
    // The certificate comes from the test CA, which the client trusts only where the environment
    // decides the roots. Elsewhere the handshake would fail before any redirect, hence the skip.
    TestHttpServer secure(environment.pki().issueLoopback());
    secure.reply("/releasedata", {302, {{"Location", plain.url("/releasedata")}}, ""});
    const std::string failure = transact(secure.url("/releasedata"));
    // rfind with position 0 tests that the message starts with this text; what follows the colon
    // is left open.
    EXPECT_EQ(failure.rfind("Refused redirect from HTTPS to a plain connection: ", 0), 0u) << failure;
    EXPECT_EQ(secure.requests().size(), 1u);
    // The refusal comes before the plain server is contacted, so the posted body never travels
    // unencrypted.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(response.status, UNTOUCHED_STATUS);
}

}  // namespace
