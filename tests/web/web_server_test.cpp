// The browser face's HTTP API and WebSocket against the built-in simulated
// transmitter: the page's files and nothing else, the status pushed live to
// every page, variables read and written with the terminal's checks, and who
// is let in (the token, the Host a loopback server answers to, the Origin
// of changes and of the WebSocket).
#include "web/web_server.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "access/access_codes.hpp"
#include "refhost/bad_input.hpp"
#include "support/device.hpp"
#include "support/web_client.hpp"

namespace {

using json = nlohmann::json;
using support::Headers;
using support::HttpReply;
using support::httpRequest;
using support::LiveSocket;

// `ddhost web` on a free loopback port, on the built-in simulator, refreshing often.
class WebServerTest : public testing::Test {
protected:
    // Port 0 lets the system pick a free port, which port() then reads back; the 50 ms interval
    // makes status pushes come quickly.
    void serve(web::ServerOptions server = {}) {
        server.port = 0;
        web::DeviceOptions device;
        device.interval = std::chrono::milliseconds(50);
        // The server sits in an optional so that TearDown stops only a server a test started, and
        // it runs on its own thread while the test acts as its client over loopback.
        server_.emplace(device_.component, server, device);
        thread_ = std::thread([this] { server_->run(false); });
    }

    void TearDown() override {
        if (server_) {
            // The join waits for run to return after stop; a joinable std::thread destroyed
            // without a join calls std::terminate.
            server_->stop();
            thread_.join();
        }
    }

    [[nodiscard]] std::uint16_t port() const { return server_->port(); }
    // The Origin a page served by this server sends; changes and the WebSocket are accepted with
    // it and refused with none or a foreign one.
    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

    // The first status a page gets: as soon as the device has been read.
    json firstStatus() {
        LiveSocket socket(port(), {{"Origin", origin()}});
        // 101 is the reply that switches the connection to a WebSocket.
        EXPECT_EQ(socket.reply.status, 101);
        // Messages of other types are skipped until the first status arrives.
        for (;;) {
            const auto message = json::parse(socket.nextMessage());
            if (message["type"] == "status") {
                return message;
            }
        }
    }

    // Posts {"value": value} with the server's own Origin, as the page does.
    HttpReply write(const std::string& name, const json& value) {
        return httpRequest(port(), "POST", "/api/variables/" + name, {{"Origin", origin()}},
                           json{{"value", value}}.dump());
    }

    // Declared first, so destroyed last, after the server that was given its component.
    support::LoadedDevice device_;
    std::optional<web::WebServer> server_;
    std::thread thread_;
};

TEST_F(WebServerTest, ServesThePagesFilesAndNothingElse) {
    serve();
    const auto page = httpRequest(port(), "GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.headers.at("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(page.headers.at("content-security-policy").find("default-src 'self'"), std::string::npos);
    EXPECT_NE(page.body.find("<script type=\"module\" src=\"app.js\">"), std::string::npos);
    EXPECT_EQ(httpRequest(port(), "GET", "/uplot.js").headers.at("content-type"), "text/javascript; charset=utf-8");
    // Plain and percent-encoded parent paths, an unknown API path and /index.html are all refused
    // with 404 and a JSON error; the page itself is served at / alone.
    for (const auto* path : {"/../CMakeLists.txt", "/app.js/..%2f..%2fCMakeLists.txt", "/api/nothing", "/index.html"}) {
        const auto missing = httpRequest(port(), "GET", path);
        EXPECT_EQ(missing.status, 404) << path;
        EXPECT_EQ(json::parse(missing.body)["error"].get<std::string>().find("nothing at "), 0U) << path;
    }
}

TEST_F(WebServerTest, EveryPageGetsTheStatusLiveAndAsked) {
    serve();
    const auto pushed = firstStatus();
    EXPECT_EQ(pushed["status"]["tag"], "PH-SIM");
    EXPECT_EQ(pushed["status"]["access"], "open");
    EXPECT_TRUE(pushed["status"]["values"].contains("manu_meas_value_main"));
    EXPECT_GT(pushed["time"].get<std::int64_t>(), 0);
    // A second page on the same device gets every refresh as well, later ones than the first saw.
    LiveSocket first(port(), {{"Origin", origin()}});
    LiveSocket second(port(), {{"Origin", origin()}});
    const auto firstTime = json::parse(first.nextMessage())["time"].get<std::int64_t>();
    json secondMessage;
    do {
        secondMessage = json::parse(second.nextMessage());
    } while (secondMessage["time"].get<std::int64_t>() <= firstTime);
    EXPECT_EQ(secondMessage["type"], "status");
    // The status can also be asked for with a GET, which here carries no Origin header.
    const auto asked = httpRequest(port(), "GET", "/api/status");
    ASSERT_EQ(asked.status, 200) << asked.body;
    EXPECT_EQ(json::parse(asked.body)["status"]["tag"], "PH-SIM");
}

TEST_F(WebServerTest, ReadsAndWritesVariablesWithTheTerminalsChecks) {
    serve();
    const auto read = httpRequest(port(), "GET", "/api/variables/manu_damping_measure_value");
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(json::parse(read.body)["name"], "manu_damping_measure_value");
    EXPECT_EQ(json::parse(read.body)["label"], "Sign.damping");
    const auto current = httpRequest(port(), "GET", "/api/variables/meas_analog_value");
    ASSERT_EQ(current.status, 200) << current.body;
    EXPECT_EQ(json::parse(current.body)["unit"], "mA");

    // A name in another case is accepted, and the reply names the variable as it is registered.
    const auto written = write("Manu_Damping_Measure_Value", "7");
    ASSERT_EQ(written.status, 200) << written.body;
    EXPECT_EQ(json::parse(written.body)["written"], json::array({"manu_damping_measure_value"}));
    EXPECT_EQ(json::parse(httpRequest(port(), "GET", "/api/variables/manu_damping_measure_value").body)["value"], 7);

    struct Refused {
        std::string name;
        json value;
        int status;
        std::string says;
    };
    // An out-of-range and a non-numeric value get 400 naming the variable; a misspelled name gets
    // 404 with a suggestion.
    for (const auto& refused :
         {Refused{"manu_damping_measure_value", 1000, 400, "manu_damping_measure_value"},
          Refused{"manu_damping_measure_value", "soon", 400, "manu_damping_measure_value"},
          Refused{"manu_damping_measure_valeu", 1, 404, "did you mean manu_damping_measure_value"}}) {
        const auto reply = write(refused.name, refused.value);
        EXPECT_EQ(reply.status, refused.status) << reply.body;
        EXPECT_NE(json::parse(reply.body)["error"].get<std::string>().find(refused.says), std::string::npos)
            << reply.body;
    }
    // Still 7: none of the refused writes changed the value.
    EXPECT_EQ(json::parse(httpRequest(port(), "GET", "/api/variables/manu_damping_measure_value").body)["value"], 7);

    // A form-encoded body is refused with an exact message, even with the right Origin.
    const auto notJson =
        httpRequest(port(), "POST", "/api/variables/manu_damping_measure_value", {{"Origin", origin()}}, "value=8");
    EXPECT_EQ(notJson.status, 400);
    EXPECT_EQ(json::parse(notJson.body)["error"], "the body must be JSON: {\"value\": ...}");

    // The access code's value and its text both come back masked.
    const auto code = httpRequest(port(), "GET", "/api/variables/" + std::string(core::accessCodeVariable));
    ASSERT_EQ(code.status, 200) << code.body;
    EXPECT_EQ(json::parse(code.body)["value"], core::maskedValue);
    EXPECT_EQ(json::parse(code.body)["text"], core::maskedValue);
}

TEST_F(WebServerTest, ChangesAndTheLiveSocketComeOnlyFromItsOwnPages) {
    serve();
    struct Case {
        std::string what;
        Headers headers;
    };
    // A missing and a foreign Origin are refused with 403, for a write and for the WebSocket
    // upgrade alike.
    for (const auto& refused : {Case{"no Origin", {}}, Case{"another site", {{"Origin", "http://evil.example"}}}}) {
        const auto reply = httpRequest(port(), "POST", "/api/variables/manu_damping_measure_value", refused.headers,
                                       R"({"value": 9})");
        EXPECT_EQ(reply.status, 403) << refused.what;
        EXPECT_EQ(LiveSocket(port(), refused.headers).reply.status, 403) << refused.what;
    }
    // A page of another site that calls itself 127.0.0.1 through its own name server gets nothing.
    const auto renamed =
        httpRequest(port(), "GET", "/api/status", {{"Host", "evil.example:" + std::to_string(port())}});
    // The Host header is checked even for a plain read, and the error names the address and port
    // the server answers to.
    EXPECT_EQ(renamed.status, 403);
    EXPECT_EQ(json::parse(renamed.body)["error"],
              "this server answers to 127.0.0.1:" + std::to_string(port()) + " only");
    // localhost under the same port is accepted as well.
    EXPECT_EQ(httpRequest(port(), "GET", "/", {{"Host", "localhost:" + std::to_string(port())}}).status, 200);
}

TEST_F(WebServerTest, WithATokenEveryRequestCarriesIt) {
    const auto token = web::newToken();
    // A token is 32 characters, and a new one differs from the last.
    ASSERT_EQ(token.size(), 32U);
    EXPECT_NE(token, web::newToken());
    // Only the token is set; serve() still picks the port, and the other options keep their
    // defaults.
    serve({.token = token});
    struct Case {
        std::string what;
        std::string target;
        Headers headers;
        int status;
    };
    // With a token nothing is served without it, not even the page or a file; it is accepted in
    // the query, as a bearer token or in the ddhost_token cookie, and with it a foreign Host is
    // let in.
    for (const auto& request :
         {Case{"none", "/api/status", {}, 401}, Case{"wrong", "/api/status?token=" + std::string(32, '0'), {}, 401},
          Case{"wrong bearer", "/api/status", {{"Authorization", "Bearer x"}}, 401},
          Case{"none for the page", "/", {}, 401}, Case{"none for a file", "/app.js", {}, 401},
          Case{"in the address", "/app.js?token=" + token, {}, 200},
          Case{"as bearer", "/app.js", {{"Authorization", "Bearer " + token}}, 200},
          Case{"in the cookie", "/app.js", {{"Cookie", "a=b; ddhost_token=" + token}}, 200},
          Case{"under another Host", "/app.js?token=" + token, {{"Host", "example.org"}}, 200}}) {
        EXPECT_EQ(httpRequest(port(), "GET", request.target, request.headers).status, request.status) << request.what;
    }
    // The first page sets the cookie its later requests and its WebSocket carry, out of the page's reach.
    const auto page = httpRequest(port(), "GET", "/?token=" + token);
    // HttpOnly keeps the cookie from the page's scripts, and SameSite=Strict keeps other sites'
    // requests from carrying it.
    EXPECT_EQ(page.headers.at("set-cookie"), "ddhost_token=" + token + "; HttpOnly; SameSite=Strict; Path=/");
    // The right Origin alone does not open the WebSocket: it also needs the token, here from the
    // cookie.
    EXPECT_EQ(LiveSocket(port(), {{"Origin", origin()}}).reply.status, 401);
    EXPECT_EQ(LiveSocket(port(), {{"Origin", origin()}, {"Cookie", "ddhost_token=" + token}}).reply.status, 101);
}

TEST(WebServer, OnTheNetworkOnlyWithAToken) {
    support::LoadedDevice device;
    // Listening on every address without a token is refused when the server is built.
    web::ServerOptions server{"0.0.0.0", 0, ""};
    EXPECT_THROW(web::WebServer(device.component, server, {}), refhost::BadInput);
    for (const auto* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) {
        EXPECT_TRUE(web::isLoopback(host)) << host;
    }
    for (const auto* host : {"0.0.0.0", "192.168.1.10", "::", "example.org"}) {
        EXPECT_FALSE(web::isLoopback(host)) << host;
    }
}

}  // namespace
