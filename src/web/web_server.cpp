/*
 * Serves the embedded page files, a JSON API over one device and a WebSocket of status messages,
 * all from one restinio server on an asio io_context. Request handlers run on the thread that
 * calls run(); anything that talks to the device is posted as a job to the DeviceWorker's thread.
 * When that job finishes, respondLater() posts the reply back to the server's thread, so a handler
 * returns request_accepted() and answers later. Every route first goes through refusal(), which
 * checks the Host header or the token, and also the Origin for routes that change things or open
 * the WebSocket. sockets_ is touched only on the server's thread, which is why the worker's
 * messages reach it through asio::post.
 */
#include "web/web_server.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <restinio/all.hpp>
#include <restinio/websocket/websocket.hpp>
#include <set>
#include <thread>
#include <utility>

#include "config/write.hpp"
#include "device/connected_device.hpp"
#include "hart/bytes.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/display.hpp"
#include "refhost/names.hpp"
#include "refhost/value_json.hpp"
#include "web/embedded_files.hpp"

namespace web {

namespace {

using json = nlohmann::ordered_json;
namespace rws = restinio::websocket::basic;

using Router = restinio::router::express_router_t<>;
// Single-thread traits keep every handler on the io_context's thread, which lets sockets_ go
// without a lock.
struct Traits : restinio::default_single_thread_traits_t {
    using request_handler_t = Router;
};
using Server = restinio::http_server_t<Traits>;
using Request = restinio::request_handle_t;

// Set by the reply for "/" and read back by tokenGiven().
constexpr std::string_view tokenCookie = "ddhost_token";
// The page's files and its data come from this server only; nothing runs that it did not send.
constexpr std::string_view contentPolicy =
    "default-src 'self'; connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

// What a page may ask of a variable: read and write it by name, never a secret's value.
struct Reply {
    // Defaults to 200, so a successful reply only needs its body.
    restinio::http_status_line_t status = restinio::status_ok();
    json body;
};

Reply failure(restinio::http_status_line_t status, const std::string& message) {
    // Every refusal and error reaches the page as {"error": message} with the given status.
    return {std::move(status), json{{"error", message}}};
}

bool sameText(std::string_view given, std::string_view expected) {
    // Lengths are compared first; equal lengths are then compared with CRYPTO_memcmp, whose time
    // does not depend on where the bytes differ.
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// The value of one cookie of the request's Cookie header.
std::optional<std::string> cookie(const restinio::request_t& request, std::string_view name) {
    // Returns nothing when the request has no Cookie header at all.
    const auto header = request.header().opt_value_of(restinio::http_field::cookie);
    if (!header) {
        return std::nullopt;
    }
    std::string_view rest(header->data(), header->size());
    while (!rest.empty()) {
        const auto end = rest.find(';');
        auto pair = rest.substr(0, end);
        // Splits at each ';'. For "a=1; ddhost_token=abc" the pieces are "a=1" and "
        // ddhost_token=abc"; the leading space is trimmed below and "abc" is returned.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        // The '=' must come right after the name, so a cookie named "ddhost_tokenX" does not
        // match. The first matching pair wins.
        if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
    }
    return std::nullopt;
}

// The variable's label in the formatter's language, or its name when it has none.
std::string labelOf(const refhost::ValueFormatter& formatter, const std::string& name) {
    auto label = formatter.label(name);
    return label.empty() ? name : label;
}

// A variable as the pages show it: its label, value (masked for a secret), text and unit, as the terminal
// formats them.
json variableJson(const refhost::ValueFormatter& formatter, refhost::Session& session, const std::string& name) {
    const auto& value = session.variable(name).value;
    const auto shown = formatter.shown(name, value);
    json variable{{"name", name},
                  {"label", labelOf(formatter, name)},
                  {"value", refhost::shownJson(name, value)},
                  {"text", shown.entry.empty() ? shown.value : shown.entry}};
    if (!shown.unit.empty()) {
        variable["unit"] = shown.unit;
    }
    return variable;
}

// Messages of the methods a write runs are kept for the reply; a question is not asked of a page that
// did not come to answer it: it is cancelled, and the method takes its abort path.
class ReplyDialog final : public refhost::Dialog {
public:
    // Keeps the prompt and lets the method go on without a page having seen it.
    bool acknowledge(const refhost::CallSite& /*site*/, const std::string& prompt) override {
        messages.push_back(prompt);
        return true;
    }
    bool delay(const refhost::CallSite& /*site*/, std::int32_t seconds, const std::string& prompt) override {
        messages.push_back(prompt);
        // Sleeps on the device's thread, so no refresh and no other job runs until the delay is
        // over.
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return true;
    }
    bool displayResponseStatus(const refhost::CallSite& /*site*/, std::int16_t /*command*/,
                               std::int16_t /*responseCode*/) override {
        // Response codes are passed over without a message.
        return true;
    }
    std::optional<std::int32_t> selectFromList(const refhost::CallSite& /*site*/, const std::string& prompt,
                                               const std::vector<std::string>& /*options*/) override {
        messages.push_back(prompt + " (not asked: cancelled)");
        // nullopt, false or no value is how each question is cancelled, so the method takes its
        // abort path.
        return std::nullopt;
    }
    std::optional<LocalInput> getLocalValue(const refhost::CallSite& /*site*/, const std::string& prompt,
                                            std::int32_t /*current*/) override {
        messages.push_back(prompt + " (not asked: cancelled)");
        return std::nullopt;
    }
    bool getDeviceValue(const refhost::CallSite& /*site*/, const std::string& prompt, const std::string& /*variable*/,
                        const StoreValue& /*store*/) override {
        messages.push_back(prompt + " (not asked: cancelled)");
        return false;
    }
    void tell(const std::string& message) override { messages.push_back(message); }

    std::vector<std::string> messages;
};

}  // namespace

bool isLoopback(const std::string& host) {
    if (host == "localhost") {
        return true;
    }
    asio::error_code error;
    const auto address = asio::ip::make_address(host, error);
    return !error && address.is_loopback();
}

std::string newToken() {
    std::array<unsigned char, 16> bytes{};
    // RAND_bytes returns 1 only on success; a token is never built from bytes that failed.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("no random bytes for a token");
    }
    std::string token;
    for (const auto byte : bytes) {
        // Each byte adds two hex digits from what hexNumber formats, after its first two
        // characters, so 16 bytes give 32 digits.
        token += hart::hexNumber(byte, 2).substr(2);
    }
    return token;
}

class WebServer::Impl {
public:
    // io_ and sockets_ are declared before worker_, so they already exist when the worker's thread
    // first calls publish().
    Impl(const refhost::Component& component, ServerOptions server, DeviceOptions device)
        : options_(std::move(server)),
          worker_(std::in_place, component, std::move(device),
                  [this](const std::string& message) { publish(message); }) {
        // Runs after the worker has started; if it throws, the constructed worker_ is destroyed,
        // which stops and joins its thread.
        if (options_.token.empty() && !isLoopback(options_.host)) {
            throw refhost::BadInput("a server on " + options_.host + " needs a token: give --token");
        }
        auto settings = restinio::server_settings_t<Traits>{}
                            .address(options_.host)
                            .port(options_.port)
                            .request_handler(router())
                            .acceptor_post_bind_hook([this](asio::ip::tcp::acceptor& acceptor) {
                                // Records the port actually bound, which differs from
                                // options_.port when that is 0. refusal() and address() use this
                                // value.
                                port_ = acceptor.local_endpoint().port();
                            });
        server_.emplace(restinio::external_io_context(io_), std::move(settings));
        try {
            // Binds and listens now, so a port in use is reported here. Requests are only served
            // once run() drives io_.
            server_->open_sync();
        } catch (const std::exception& error) {
            throw refhost::BadInput("cannot listen on " + options_.host + ":" + std::to_string(options_.port) + ": " +
                                    error.what());
        }
    }

    // The server closes first, then the device's thread stops, before the sockets it publishes to go.
    ~Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    Impl(Impl&&) = delete;
    Impl& operator=(Impl&&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }

    [[nodiscard]] std::string address() const {
        const auto host = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
        return "http://" + host + ":" + std::to_string(port_) + "/" +
               (options_.token.empty() ? "" : "?token=" + options_.token);
    }

    void run(bool stopOnSignals) {
        std::optional<asio::signal_set> signals;
        if (stopOnSignals) {
            // The signal set lives in this frame and stays in place until io_.run() returns.
            signals.emplace(io_, SIGINT, SIGTERM);
            signals->async_wait([this](const asio::error_code& error, int /*signal*/) {
                if (!error) {
                    stop();
                }
            });
        }
        io_.run();
    }

    void stop() {
        // Posted, so it can be called from any thread; sockets_ is then touched on the server's
        // thread only.
        asio::post(io_, [this] {
            for (const auto& socket : sockets_) {
                socket->kill();
            }
            sockets_.clear();
            io_.stop();
        });
    }

private:
    // On the device's thread: each page's socket gets the message on the server's thread.
    void publish(const std::string& message) {
        // The message is copied into the handler, because the worker's string does not outlive
        // this call.
        asio::post(io_, [this, message] {
            for (const auto& socket : sockets_) {
                socket->send_message(rws::final_frame, rws::opcode_t::text_frame, message);
            }
        });
    }

    // Whether the request may be served; the refusal otherwise.
    [[nodiscard]] std::optional<Reply> refusal(const restinio::request_t& request, bool changes) const {
        const auto host = request.header().opt_value_of(restinio::http_field::host);
        // Without a token, the Host header must be exactly one of the three loopback names with
        // the bound port, such as "localhost:8080"; a missing Host is refused too.
        if (options_.token.empty()) {
            const auto port = ":" + std::to_string(port_);
            const std::set<std::string> names{"127.0.0.1" + port, "localhost" + port, "[::1]" + port};
            if (!host || !names.contains(std::string(*host))) {
                return failure(restinio::status_forbidden(), "this server answers to 127.0.0.1" + port + " only");
            }
        } else if (!tokenGiven(request)) {
            return failure(restinio::status_unauthorized(),
                           "the token is missing or wrong: open the address the "
                           "server printed");
        }
        const auto origin = request.header().opt_value_of(restinio::http_field::origin);
        if (changes && (!origin || !host || *origin != "http://" + std::string(*host))) {
            return failure(restinio::status_forbidden(), "changes are taken from this server's own pages only");
        }
        return std::nullopt;
    }

    [[nodiscard]] bool tokenGiven(const restinio::request_t& request) const {
        const auto query =
            restinio::try_parse_query<restinio::parse_query_traits::javascript_compatible>(request.header().query());
        if (query) {
            // Tried in turn: the query parameter, then "Bearer " in Authorization, then the
            // cookie. Any one match is enough.
            if (const auto given = query->get_param("token"); given && sameText(*given, options_.token)) {
                return true;
            }
        }
        if (const auto authorization = request.header().opt_value_of(restinio::http_field::authorization)) {
            constexpr std::string_view bearer = "Bearer ";
            const std::string_view value(authorization->data(), authorization->size());
            if (value.starts_with(bearer) && sameText(value.substr(bearer.size()), options_.token)) {
                return true;
            }
        }
        const auto fromCookie = cookie(request, tokenCookie);
        return fromCookie && sameText(*fromCookie, options_.token);
    }

    static restinio::request_handling_status_t respond(const Request& request, const Reply& reply) {
        // API replies are never cached and are always JSON.
        return request->create_response(reply.status)
            .append_header(restinio::http_field::content_type, "application/json")
            .append_header(restinio::http_field::cache_control, "no-store")
            .append_header("X-Content-Type-Options", "nosniff")
            .set_body(reply.body.dump())
            .done();
    }

    // Answers on the server's thread what a job found on the device's.
    void respondLater(const Request& request, Reply reply) {
        // Runs on the worker's thread; the reply is moved into the handler and sent on the
        // server's thread.
        asio::post(io_, [request, reply = std::move(reply)] { respond(request, reply); });
    }

    std::unique_ptr<Router> router() {
        auto router = std::make_unique<Router>();
        for (const auto& file : embeddedFiles()) {
            // Each file gets its own GET route at its exact path; any other path falls to the
            // non-matched handler below.
            router->http_get(std::string(file.path), [this, &file](const Request& request, auto /*params*/) {
                if (auto refused = refusal(*request, false)) {
                    return respond(request, *refused);
                }
                auto response = request->create_response();
                response
                    .append_header(restinio::http_field::content_type,
                                   std::string(file.contentType) + "; charset=utf-8")
                    .append_header("Content-Security-Policy", std::string(contentPolicy))
                    .append_header("X-Content-Type-Options", "nosniff")
                    .append_header("Referrer-Policy", "no-referrer");
                // Only the reply for "/" sets the cookie. HttpOnly keeps page scripts from reading
                // it, and SameSite=Strict keeps it off requests from other sites.
                if (!options_.token.empty() && file.path == "/") {
                    // The page's later requests and its WebSocket carry the token without putting it in the page.
                    response.append_header(
                        restinio::http_field::set_cookie,
                        std::string(tokenCookie) + "=" + options_.token + "; HttpOnly; SameSite=Strict; Path=/");
                }
                return response.set_body(std::string(file.content)).done();
            });
        }
        router->http_get("/api/status", [this](const Request& request, auto /*params*/) {
            if (auto refused = refusal(*request, false)) {
                return respond(request, *refused);
            }
            const auto status = worker_->lastStatus();
            if (!status) {
                return respond(request, failure(restinio::status_service_unavailable(),
                                                "the device has not been read yet; ask again in a moment"));
            }
            // The worker stores the message as text, so it is parsed back here; it may be a
            // "status" or an "error" message.
            return respond(request, {restinio::status_ok(), json::parse(*status)});
        });
        router->http_get("/api/variables/:name", [this](const Request& request, auto params) {
            if (auto refused = refusal(*request, false)) {
                return respond(request, *refused);
            }
            readVariable(request, restinio::cast_to<std::string>(params["name"]));
            // The reply is sent later by the job; returning accepted keeps the request open until
            // then.
            return restinio::request_accepted();
        });
        router->http_post("/api/variables/:name", [this](const Request& request, auto params) {
            if (auto refused = refusal(*request, true)) {
                return respond(request, *refused);
            }
            nlohmann::json body;
            try {
                // The request body is parsed here on the server's thread, before any job is
                // posted, so a bad body never reaches the device.
                body = nlohmann::json::parse(request->body());
            } catch (const nlohmann::json::parse_error&) {
                return respond(request,
                               failure(restinio::status_bad_request(), "the body must be JSON: {\"value\": ...}"));
            }
            if (!body.is_object() || !body.contains("value")) {
                return respond(request,
                               failure(restinio::status_bad_request(), "the body must be JSON: {\"value\": ...}"));
            }
            writeVariable(request, restinio::cast_to<std::string>(params["name"]), body["value"]);
            return restinio::request_accepted();
        });
        router->http_get("/api/live", [this](const Request& request, auto /*params*/) {
            if (auto refused = refusal(*request, true)) {
                return respond(request, *refused);
            }
            // Checked after refusal(), which is given changes=true here, so a socket also needs
            // the server's own Origin.
            if (restinio::http_connection_header_t::upgrade != request->header().connection()) {
                return respond(request, failure(restinio::status_bad_request(), "/api/live is a WebSocket"));
            }
            auto socket =
                rws::upgrade<Traits>(*request, rws::activation_t::immediate,
                                     [this](const rws::ws_handle_t& handle, const rws::message_handle_t& message) {
                                         // A socket leaves sockets_ when the page sends a close
                                         // frame; stop() kills and clears the rest.
                                         if (message->opcode() == rws::opcode_t::connection_close_frame) {
                                             sockets_.erase(handle);
                                         }
                                     });
            if (const auto status = worker_->lastStatus()) {
                // A new page gets the last message at once instead of waiting for the next
                // refresh.
                socket->send_message(rws::final_frame, rws::opcode_t::text_frame, *status);
            }
            sockets_.insert(socket);
            return restinio::request_accepted();
        });
        router->non_matched_request_handler([this](const Request& request) {
            // An unauthorised request gets the refusal, not the 404.
            if (auto refused = refusal(*request, false)) {
                return respond(request, *refused);
            }
            return respond(
                request, failure(restinio::status_not_found(), "nothing at " + std::string(request->header().path())));
        });
        return router;
    }

    // A name as people type it (any case, a label), or the close names with a 404.
    bool resolved(const Request& request, DeviceContext& context, std::string& name) {
        try {
            // Replaces the typed name in place with the variable's own name, so the later steps
            // and the reply use that. An unknown name answers 404 with the resolver's message.
            name = refhost::resolveVariable(context.session, name);
            return true;
        } catch (const refhost::BadInput& unknown) {
            respondLater(request, failure(restinio::status_not_found(), unknown.what()));
            return false;
        }
    }

    void readVariable(const Request& request, std::string typed) {
        worker_->post([this, request, name = std::move(typed)](DeviceContext* context) mutable {
            if (context == nullptr) {
                // A device that failed to open gets 503 for every job; the reason is in the status
                // message.
                respondLater(request, failure(restinio::status_service_unavailable(), "the device is not open"));
                return;
            }
            try {
                if (!resolved(request, *context, name)) {
                    return;
                }
                const refhost::ValueFormatter formatter(context->session, context->language);
                context->device.connect();
                // The formatter's unit variables are read together with the named one, so its unit
                // is shown from the device's current values.
                const auto outcome = refhost::readVariables(context->device, {name}, formatter.unitVariables());
                if (const auto why = outcome.notRead.find(name); why != outcome.notRead.end()) {
                    // A variable the device did not return answers 409 with the reason
                    // readVariables gave.
                    respondLater(request, failure(restinio::status_conflict(), name + " not read: " + why->second));
                    return;
                }
                respondLater(request, {restinio::status_ok(), variableJson(formatter, context->session, name)});
            } catch (const refhost::BadInput& error) {
                // Bad input answers 400; any other failure, such as a dead link, answers 502.
                respondLater(request, failure(restinio::status_bad_request(), error.what()));
            } catch (const std::exception& error) {
                respondLater(request, failure(restinio::status_bad_gateway(), error.what()));
            }
        });
    }

    void writeVariable(const Request& request, std::string typed, const nlohmann::json& value) {
        // A text is what a user typed (a number, or an entry's text); anything else is taken as it is.
        const refhost::UserValue given =
            value.is_string() ? refhost::UserValue(value.get<std::string>()) : refhost::UserValue(value);
        worker_->post([this, request, name = std::move(typed), given](DeviceContext* context) mutable {
            if (context == nullptr) {
                respondLater(request, failure(restinio::status_service_unavailable(), "the device is not open"));
                return;
            }
            try {
                if (!resolved(request, *context, name)) {
                    return;
                }
                context->device.requireDescribedDevice("nothing is written to it");
                // The callback does nothing, so the methods' output reaches the reply only through
                // the dialog.
                refhost::ConnectedDevice methodDevice(context->device, [](const std::string&) {});
                ReplyDialog dialog;
                // Passes in one name and value; the returned outcome can still list several
                // changed variables, each reported with its label and its value before and after.
                const auto outcome = refhost::writeValues(context->device, methodDevice, dialog, {{name, given}});
                const refhost::ValueFormatter formatter(context->session, context->language);
                json changed = json::array();
                for (const auto& change : outcome.changed) {
                    changed.push_back({{"name", change.name},
                                       {"label", labelOf(formatter, change.name)},
                                       {"before", refhost::shownJson(change.name, change.before)},
                                       {"after", refhost::shownJson(change.name, change.after)}});
                }
                respondLater(request, {restinio::status_ok(), json{{"written", outcome.written},
                                                                   {"warnings", outcome.warnings},
                                                                   {"messages", dialog.messages},
                                                                   {"changed", changed}}});
            } catch (const refhost::BadInput& error) {
                respondLater(request, failure(restinio::status_bad_request(), error.what()));
            } catch (const refhost::WriteRefused& error) {
                // A refused write answers 409, apart from bad input (400) and other failures
                // (502).
                respondLater(request, failure(restinio::status_conflict(), error.what()));
            } catch (const std::exception& error) {
                respondLater(request, failure(restinio::status_bad_gateway(), error.what()));
            }
        });
    }

    ServerOptions options_;
    asio::io_context io_;
    std::uint16_t port_ = 0;
    std::set<rws::ws_handle_t> sockets_;  // touched on the server's thread only
    // Declared before server_, so the server is destroyed first and then the worker's thread is
    // joined while sockets_ and io_ still exist.
    std::optional<DeviceWorker> worker_;
    std::optional<Server> server_;
};

WebServer::WebServer(const refhost::Component& component, ServerOptions server, DeviceOptions device)
    : impl_(std::make_unique<Impl>(component, std::move(server), std::move(device))) {}

WebServer::~WebServer() = default;

std::uint16_t WebServer::port() const { return impl_->port(); }

std::string WebServer::address() const { return impl_->address(); }

void WebServer::run(bool stopOnSignals) { impl_->run(stopOnSignals); }

void WebServer::stop() { impl_->stop(); }

}  // namespace web
