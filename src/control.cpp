// The control server: Boost.Beast's WebSocket over Boost.Asio on a thread of its own, one session
// per connection. The sessions hand what they read to the frame through one locked queue; the
// frame applies it and posts the replies back. Every limit is set where a connection is
// accepted or read; every error ends its session, never the server.
#include "control.h"

#include "app.h"
#include "command.h"
#include "expressions.h"
#include "figures.h"
#include "lipsync.h"
#include "message.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#ifndef FIGURE_VERSION
#define FIGURE_VERSION "unknown"
#endif

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

namespace {

const size_t MAXMESSAGE = 64 * 1024; // a bigger message closes the connection with 1009
const int MAXCLIENTS = 16;           // connections past it are refused with 503
const int MAXSOCKETS = 2 * MAXCLIENTS; // past it a connection is closed unanswered
const double RATE = 200;             // messages a second a client may send; more wait
// A client's requests not yet answered plus the messages waiting to be written to it: past it
// nothing more is read from that client until it reads its replies.
const size_t PENDING = 64;
// Pushed events are dropped for a client with this many messages waiting to be written.
const size_t EVENTQUEUE = 32;
// A connection has this long to send its HTTP request, then this long to send its token: a
// silent socket gives its place up soon, whatever the others do.
const auto REQUESTTIME = std::chrono::seconds(3);
const auto TOKENTIME = std::chrono::seconds(10);
// After a failed accept (out of file descriptors, say), the listener waits this long before it
// accepts again, instead of failing again at once.
const auto ACCEPTPAUSE = std::chrono::milliseconds(100);
const Uint32 TALKINGHOLD = 250; // ms the mouth stays shut before the figure stops talking

struct Session;

// What a session read, for the frame: a message, or why it could not be read.
struct Request {
    std::shared_ptr<Session> session;
    Message message;
    std::string error;
};

// Counted apart from the server record: a session can outlive it while the server is torn down.
std::atomic<int> sockets{0}; // open connections, answered or not
std::atomic<int> clients{0}; // connections past the handshake
// Clients subscribed to each event (bit order of the events).
std::atomic<int> subscribers[4];

// One listening address: its acceptor and the pause after a failed accept.
struct Listener {
    tcp::acceptor acceptor;
    asio::steady_timer pause;
    explicit Listener(tcp::acceptor a) : acceptor(std::move(a)), pause(acceptor.get_executor()) {}
};

struct Server {
    asio::io_context ioc{1};
    std::deque<Listener> listeners; // a deque: a pending accept holds its listener's address
    std::thread thread;
    std::string token;
    bool tokenset = false;
    std::vector<std::string> origins;
    std::vector<std::weak_ptr<Session>> sessions; // the network thread's
    int port = 0;

    std::mutex lock;
    std::deque<Request> queue; // to the frame; guarded by lock

    // The frame's own.
    std::deque<Request> taken;         // this frame's requests
    std::shared_ptr<Session> current;  // of the command controlnext gave last
    json currentid;
    Uint32 frame = 0;
    Uint32 lastopen = 0;
    bool opened = false;
    bool talking = false;
    double mouth = 0; // the opening, in hundredths
    int shape = -1;   // the mouth's shape, or -1 where the mouth opens with the loudness
    int expression = 0;
};

Server *server; // null without --control

bool sameorigin(const std::string &a, beast::string_view b) {
    return a.size() == b.size() && SDL_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void subscriptions(unsigned events, int change) {
    for (int i = 0; i < 4; i++)
        if (events & 1u << i) subscribers[i] += change;
}

// The HTTP policy: why a request may not become a client (setting `status`), or null.
const char *refusal(const http::request<http::empty_body> &request, http::status &status) {
    auto origin = request.find(http::field::origin);
    bool allowed = origin == request.end();
    for (const std::string &o : server->origins)
        allowed = allowed || sameorigin(o, origin->value());
    status = http::status::upgrade_required;
    if (!websocket::is_upgrade(request)) return "This is a WebSocket endpoint.";
    status = http::status::not_found;
    if (request.target() != "/") return "The path is /.";
    // A web page: only those the user listed with --control-origin may drive the figure.
    status = http::status::forbidden;
    if (!allowed)
        return "This origin may not connect: the user lists pages with --control-origin.";
    status = http::status::service_unavailable;
    if (clients >= MAXCLIENTS) return "Too many clients.";
    return nullptr;
}

// Compares every byte, so the time taken says nothing of how much of a guess was right.
bool sametoken(const std::string &token) {
    const std::string &real = server->token;
    if (real.empty()) return token.empty();
    unsigned difference = token.size() != real.size();
    for (size_t i = 0; i < token.size(); i++)
        difference |= (unsigned char)token[i] ^ (unsigned char)real[i % real.size()];
    return difference == 0;
}

// The rate a client may send at: a bucket of RATE messages that fills at RATE a second.
struct Throttle {
    double allowance = RATE; // messages that may be read now
    std::chrono::steady_clock::time_point refilled = std::chrono::steady_clock::now();

    // How long to wait before the next message may be read: zero when it may be at once.
    std::chrono::steady_clock::duration wait() {
        auto now = std::chrono::steady_clock::now();
        std::chrono::duration<double> elapsed = now - refilled;
        refilled = now;
        allowance = std::min(RATE, allowance + elapsed.count() * RATE);
        if (allowance >= 1) return {};
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>((1 - allowance) / RATE));
    }
};

struct Session : std::enable_shared_from_this<Session> {
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
    http::response<http::string_body> answer;
    http::status status;
    asio::steady_timer tokentimer; // the token's deadline
    asio::steady_timer throttled;  // the next read of a client over its rate
    Throttle throttle;
    std::deque<std::string> out; // replies and events not yet written; the front is being written
    size_t inflight = 0;         // requests with the frame
    bool reading = false, closed = false, authorised = false, client = false;
    std::atomic<unsigned> events{0}; // set by the frame, read by the network thread

    explicit Session(tcp::socket socket)
        : ws(std::move(socket)), tokentimer(ws.get_executor()), throttled(ws.get_executor()) {
        sockets++;
        parser.header_limit(8 * 1024);
        authorised = !server->tokenset;
    }

    ~Session() {
        sockets--;
        if (client) clients--;
        subscriptions(events, -1);
    }

    void start() {
        beast::get_lowest_layer(ws).expires_after(REQUESTTIME);
        http::async_read(beast::get_lowest_layer(ws), buffer, parser,
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             self->onrequest(ec);
                         });
    }

    void onrequest(beast::error_code ec) {
        if (ec) return end();
        const auto &request = parser.get();
        if (const char *why = refusal(request, status)) return refuse(status, why);
        clients++;
        client = true;
        buffer.consume(buffer.size()); // a client speaks only once the handshake is answered
        beast::get_lowest_layer(ws).expires_never();
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws.read_message_max(MAXMESSAGE);
        ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            self->onaccept(ec);
        });
    }

    void refuse(http::status status, const char *why) {
        answer = {status, parser.get().version()};
        answer.set(http::field::content_type, "text/plain");
        answer.body() = std::string(why) + "\n";
        answer.keep_alive(false);
        answer.prepare_payload();
        http::async_write(beast::get_lowest_layer(ws), answer,
                          [self = shared_from_this()](beast::error_code, size_t) { self->end(); });
    }

    void onaccept(beast::error_code ec) {
        if (ec) return end();
        server->sessions.push_back(shared_from_this());
        if (!authorised) { // a client that never sends its token does not keep its place
            tokentimer.expires_after(TOKENTIME);
            tokentimer.async_wait([self = shared_from_this()](beast::error_code ec) {
                if (!ec && !self->authorised) self->close("the token did not come in time");
            });
        }
        read();
    }

    // Reads the next message unless the client is over its rate or has too much waiting.
    void read() {
        if (closed || reading || inflight + out.size() >= PENDING) return;
        reading = true;
        auto wait = throttle.wait();
        if (wait.count() > 0) { // throttled: the next message is read when it is allowed
            throttled.expires_after(wait);
            throttled.async_wait([self = shared_from_this()](beast::error_code ec) {
                self->reading = false;
                if (!ec) self->read();
            });
            return;
        }
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, size_t) {
            self->reading = false;
            self->onread(ec);
        });
    }

    void onread(beast::error_code ec) {
        if (ec) return end(); // closed, broken, or too big (Beast has closed it with 1009)
        throttle.allowance -= 1;
        Request request{shared_from_this(), {}, {}};
        const char *data = static_cast<const char *>(buffer.data().data());
        bool parsed = parsemessage(data, buffer.size(), request.message, request.error);
        buffer.consume(buffer.size());
        if (!authorised) {
            // The first message must be the token; nothing else the client sent is applied.
            if (!parsed || request.message.kind != Message::TOKEN ||
                !sametoken(request.message.token))
                return close("the token comes first");
            authorised = true;
            tokentimer.cancel();
        }
        inflight++;
        {
            std::lock_guard<std::mutex> guard(server->lock);
            server->queue.push_back(std::move(request));
        }
        read();
    }

    // Ends the session with a policy close (1008) saying why.
    void close(const char *why) {
        closed = true;
        tokentimer.cancel();
        throttled.cancel();
        ws.async_close({websocket::close_code::policy_error, why},
                       [self = shared_from_this()](beast::error_code) {});
    }

    // A reply from the frame.
    void reply(std::string text) {
        inflight--;
        send(std::move(text));
        read();
    }

    void event(const std::string &text) {
        if (out.size() < EVENTQUEUE) send(text);
    }

    void send(std::string text) {
        if (closed) return;
        out.push_back(std::move(text));
        if (out.size() == 1) write();
    }

    void write() {
        ws.text(true);
        ws.async_write(asio::buffer(out.front()),
                       [self = shared_from_this()](beast::error_code ec, size_t) {
                           self->onwrite(ec);
                       });
    }

    void onwrite(beast::error_code ec) {
        if (ec) return end();
        out.pop_front();
        if (closed) return;
        if (!out.empty()) write();
        read();
    }

    void end() {
        closed = true;
        tokentimer.cancel();
        throttled.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws).socket().close(ignored);
    }
};

void accept(Listener &listener) {
    listener.acceptor.async_accept(server->ioc, [&listener](beast::error_code ec,
                                                            tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (ec) { // out of descriptors, say: trying again at once would only spin
            listener.pause.expires_after(ACCEPTPAUSE);
            listener.pause.async_wait([&listener](beast::error_code ec) {
                if (!ec) accept(listener);
            });
            return;
        }
        if (sockets < MAXSOCKETS) std::make_shared<Session>(std::move(socket))->start();
        auto &s = server->sessions;
        s.erase(std::remove_if(s.begin(), s.end(), [](auto &w) { return w.expired(); }),
                s.end());
        accept(listener);
    });
}

// Listens on one address; a machine without IPv6 has no ::1, which is no error.
bool listen(const asio::ip::address &address, int port, std::string &error) {
    tcp::acceptor acceptor(server->ioc);
    tcp::endpoint endpoint(address, (unsigned short)port);
    beast::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (ec && address.is_v6()) return true;
#ifndef _WIN32
    // A port left in TIME_WAIT by the last run is free; on Windows this would share a port
    // another program listens on.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
#endif
    if (!ec && address.is_v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (ec && address.is_v6() && ec != asio::error::address_in_use) return true;
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on port " + std::to_string(port) + " of " + address.to_string();
        SDL_SetError("%s", ec.message().c_str());
        return false;
    }
    server->port = acceptor.local_endpoint().port();
    server->listeners.emplace_back(std::move(acceptor));
    return true;
}

// Builds a reply to a request with this id.
std::string replytext(const json &id, const std::string &error) {
    json reply = json::object();
    if (!id.is_null()) reply["id"] = id;
    if (error.empty())
        reply["ok"] = true;
    else
        reply["error"] = error;
    return jsontext(reply);
}

void answer(std::shared_ptr<Session> &&session, std::string text) {
    asio::post(server->ioc, [session = std::move(session), text = std::move(text)]() mutable {
        session->reply(std::move(text));
    });
}

// The mouth as a client reads it: its shape's letter, else its opening from 0 to 1.
json mouthvalue(double opening, int shape) {
    return shape >= 0 ? json(std::string(1, SHAPELETTERS[shape])) : json(opening);
}

json statevalue() {
    json names = json::array();
    for (int i = 0; i <= expressioncount; i++)
        if (const char *name = expressionname(i)) names.push_back(name);
    const char *name = expressionname(expression);
    return {{"expression", name ? json(name) : json()},
            {"expressions", std::move(names)},
            {"talking", server->talking},
            {"mouth", mouthvalue(server->mouth, server->shape)},
            {"frame", server->frame},
            {"figure", figurein().empty() ? json() : json(figurein())},
            {"parts", figureparts()},
            {"version", FIGURE_VERSION}};
}

void push(int bit, json value) {
    if (subscribers[bit] <= 0) return;
    std::string text = jsontext({{"event", EVENTNAMES[bit]}, {"value", std::move(value)}});
    asio::post(server->ioc, [text = std::move(text), bit]() {
        for (auto &weak : server->sessions)
            if (auto session = weak.lock())
                if (session->events & 1u << bit) session->event(text);
    });
}

} // namespace

bool controlstart(int port, const char *token, const std::vector<const char *> &origins,
                  std::string &error) {
    server = new Server;
    server->tokenset = token != nullptr;
    if (token) server->token = token;
    for (std::string origin : origins) {
        if (origin.back() == '/') origin.pop_back(); // as copied from the address bar
        server->origins.push_back(origin);
    }
    if (!listen(asio::ip::address_v4::loopback(), port, error) ||
        !listen(asio::ip::address_v6::loopback(), server->port, error)) {
        delete server;
        server = nullptr;
        return false;
    }
    for (Listener &listener : server->listeners) accept(listener);
    server->thread = std::thread([] { server->ioc.run(); });
    return true;
}

int controlport() {
    return server ? server->port : 0;
}

void controlstop() {
    if (!server) return;
    server->ioc.stop();
    server->thread.join();
    // The requests and every handler not run let go of their sessions before the sockets'
    // context goes.
    server->taken.clear();
    server->queue.clear();
    server->current.reset();
    server->sessions.clear();
    server->listeners.clear();
    delete server;
    server = nullptr;
}

void controlpublish(Uint32 now, float mouth, int shape) {
    Server &s = *server;
    s.frame++;
    // The opening in hundredths: a mouth event says a change one can see, not float noise.
    double opening = std::round(std::min(std::max((double)mouth, 0.0), 1.0) * 100) / 100;
    if (opening > 0 || (shape >= 0 && shape != SHAPEX)) {
        s.opened = true;
        s.lastopen = now;
    }
    bool talking = s.opened && now - s.lastopen < TALKINGHOLD;
    if (talking != s.talking) push(0, talking);
    if (expression != s.expression) {
        const char *name = expressionname(expression);
        push(1, name ? json(name) : json());
    }
    if (opening != s.mouth || shape != s.shape) push(2, mouthvalue(opening, shape));
    s.talking = talking;
    s.expression = expression;
    s.mouth = opening;
    s.shape = shape;
    std::lock_guard<std::mutex> guard(s.lock);
    s.taken.swap(s.queue);
}

void controlhotkey(const std::string &keys, const std::string &binding, bool down) {
    push(3, {{"keys", keys}, {"binding", binding}, {"down", down}});
}

bool controlnext(Command &command) {
    Server &s = *server;
    while (!s.taken.empty()) {
        Request request = std::move(s.taken.front());
        s.taken.pop_front();
        Message &m = request.message;
        if (!request.error.empty()) {
            answer(std::move(request.session), replytext(m.id, request.error));
            continue;
        }
        switch (m.kind) {
        case Message::COMMAND:
            s.current = std::move(request.session);
            s.currentid = std::move(m.id);
            command = std::move(m.command);
            return true;
        case Message::STATE: {
            json reply = statevalue();
            if (!m.id.is_null()) reply["id"] = m.id;
            answer(std::move(request.session), jsontext(reply));
            continue;
        }
        case Message::SUBSCRIBE: {
            Session &session = *request.session;
            subscriptions(session.events, -1);
            session.events = m.events;
            subscriptions(m.events, 1);
            break;
        }
        case Message::TOKEN: // the first one was checked where it was read
            if (s.tokenset && !sametoken(m.token)) {
                answer(std::move(request.session), replytext(m.id, "wrong token"));
                continue;
            }
            break;
        }
        answer(std::move(request.session), replytext(m.id, {}));
    }
    return false;
}

std::function<void(const std::string &)> controllater() {
    return [session = std::move(server->current), id = std::move(server->currentid)](
               const std::string &error) mutable {
        if (server && session) answer(std::move(session), replytext(id, error));
    };
}

void controlanswer(const std::string &key, const std::string &value) {
    using ordered = nlohmann::ordered_json; // the value's keys kept in their order
    ordered reply = ordered::object();
    if (!server->currentid.is_null()) reply["id"] = ordered::parse(server->currentid.dump());
    reply["ok"] = true;
    reply[key] = ordered::parse(value, nullptr, false);
    answer(std::move(server->current), reply.dump(-1, ' ', false, json::error_handler_t::replace));
}
