// The control server's messages: what each one asks for, and the error of each bad one.
#include "message.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Clears the error before each parse so a case never sees the text of an earlier failure. Returns
// the Message even when parsemessage gives false, because the refusal tests still look at m.id to
// learn whether the id was read for the reply.
Message read(const std::string &text, bool &ok, std::string &error) {
    Message m;
    error.clear();
    ok = parsemessage(text.data(), text.size(), m, error);
    return m;
}

TEST(Message, CommandsAsTheKeysAndOptionsWouldDoThem) {
    struct Case {
        const char *text;
        Command::Kind kind;
        int value;
        const char *words;
    } cases[] = {
        {R"({"key": "space"})", Command::KEY, SDL_SCANCODE_SPACE, ""},
        {R"({"key": "F"})", Command::KEY, SDL_SCANCODE_F, ""},
        {R"({"key": "n"})", Command::KEY, SDL_SCANCODE_N, ""},
        {R"({"key": "m"})", Command::KEY, SDL_SCANCODE_M, ""},
        {R"({"key": "0"})", Command::KEY, SDL_SCANCODE_0, ""},
        {R"({"key": "9"})", Command::KEY, SDL_SCANCODE_9, ""},
        {R"({"expression": "happy"})", Command::EXPRESSION, 0, "happy"},
        {R"({"bounce": 12})", Command::BOUNCE, 12, ""},
        {R"({"bounce": 0})", Command::BOUNCE, 0, ""},
        {R"({"background": "00ff7D"})", Command::BACKGROUND, 0x00FF7D, ""},
        {R"({"say": "Hello, \u00e9t\u00e9!"})", Command::SAY, 0, "Hello, \xc3\xa9t\xc3\xa9!"},
        {R"({"voice": "/tmp/a b.wav"})", Command::VOICE, 0, "/tmp/a b.wav"},
        {R"({"hold": "blush", "down": true})", Command::HOLD, 1, "blush"},
        {R"({"down": false, "hold": "blush"})", Command::HOLD, 0, "blush"},
        {R"({"talk": true})", Command::TALK, 1, ""},
        {R"({"talk": false})", Command::TALK, 0, ""},
        {R"({"mute": true})", Command::MUTE, 1, ""},
        // A part's keys come whole to the figure, which checks them as the figure file's.
        {R"({"part": "tail"})", Command::PART, 0, R"({"part":"tail"})"},
        {R"({"spring": {"stiffness": 0.2}, "part": "tail", "pivot": [1, 2]})", Command::PART, 0,
         R"({"part":"tail","pivot":[1,2],"spring":{"stiffness":0.2}})"},
    };
    for (const Case &c : cases) {
        bool ok;
        std::string error;
        Message m = read(c.text, ok, error);
        // ASSERT ends the test at the first message that fails to parse, so the checks below never
        // read a default Message; the failure shows both the message and the error.
        ASSERT_TRUE(ok) << c.text << ": " << error;
        EXPECT_EQ(m.kind, Message::COMMAND) << c.text;
        EXPECT_EQ(m.command.kind, c.kind) << c.text;
        EXPECT_EQ(m.command.value, c.value) << c.text;
        // For part, text is the whole object written again as compact JSON with its keys in sorted
        // order, so the input order spring, part, pivot comes back as part, pivot, spring.
        EXPECT_EQ(m.command.text, c.words) << c.text;
        // No case has an "id" key, so the id stays JSON null.
        EXPECT_TRUE(m.id.is_null());
    }
}

// The id may be a number or a string and is compared straight against the json value. subscribe
// ORs one bit for each event name, so the repeated "mouth" adds nothing, and an empty list gives 0
// while still parsing.
TEST(Message, QuestionsSubscriptionsTokensAndIds) {
    bool ok;
    std::string error;
    Message m = read(R"({"get": "state", "id": 17})", ok, error);
    EXPECT_TRUE(ok);
    EXPECT_EQ(m.kind, Message::STATE);
    EXPECT_EQ(m.id, 17);
    m = read(R"({"id": "a", "subscribe": ["mouth", "talking", "mouth"]})", ok, error);
    EXPECT_TRUE(ok);
    EXPECT_EQ(m.kind, Message::SUBSCRIBE);
    EXPECT_EQ(m.events, (unsigned)(MOUTHEVENT | TALKINGEVENT));
    EXPECT_EQ(m.id, "a");
    m = read(R"({"subscribe": []})", ok, error);
    EXPECT_TRUE(ok);
    EXPECT_EQ(m.events, 0u);
    m = read(R"({"subscribe": ["expression"]})", ok, error);
    EXPECT_EQ(m.events, (unsigned)EXPRESSIONEVENT);
    m = read(R"({"subscribe": ["hotkey"]})", ok, error);
    EXPECT_EQ(m.events, (unsigned)HOTKEYEVENT);
    m = read(R"({"token": "abc"})", ok, error);
    EXPECT_TRUE(ok);
    EXPECT_EQ(m.kind, Message::TOKEN);
    EXPECT_EQ(m.token, "abc");
}

// Each case names a fragment the error must contain, not the whole text, and whether m.id is still
// set. It is set only where the id itself was good and the refusal came from elsewhere, as in
// {"id": 3} with no action or "part": 3. An id that is a list, or 257 characters long, leaves it
// null.
TEST(Message, BadMessagesSayWhatIsWrong) {
    struct Case {
        std::string text;
        const char *error; // a part of the error
        bool id;           // the id is still read, for the reply
    } cases[] = {
        {"", "not JSON", false},
        {"{\"key\": \"n\"", "not JSON", false},
        {"{\"key\": \"n\"} {}", "not JSON", false},
        {"\xff", "not JSON", false},
        {"[\"key\", \"n\"]", "one JSON object", false},
        {"\"key\"", "one JSON object", false},
        {"{}", "exactly one of", false},
        {R"({"id": 3})", "exactly one of", true},
        {R"({"key": "n", "say": "hi"})", "exactly one of", false},
        {R"({"jump": true, "id": 1})", "unknown action \"jump\"", true},
        {R"({"key": "escape"})", "key takes", false},
        {R"({"key": "q"})", "key takes", false},
        {R"({"key": 5})", "key takes", false},
        {R"({"key": "n\u0000"})", "key takes", false},
        {R"({"expression": ""})", "expression takes", false},
        {R"({"expression": "a\u0000b"})", "expression takes", false},
        {R"({"bounce": -1})", "bounce takes", false},
        {R"({"bounce": 1.5})", "bounce takes", false},
        {R"({"bounce": 201})", "bounce takes", false},
        {R"({"bounce": 1e30})", "bounce takes", false},
        {R"({"bounce": "3"})", "bounce takes", false},
        {R"({"background": "#00FF00"})", "background takes", false},
        {R"({"background": "00FF0"})", "background takes", false},
        {R"({"background": 65280})", "background takes", false},
        {R"({"say": ""})", "say takes", false},
        {R"({"say": null})", "say takes", false},
        {R"({"voice": ["a.wav"]})", "voice takes", false},
        {R"({"voice": "a\u0000.wav"})", "voice takes", false},
        {R"({"get": "mouth"})", "get takes", false},
        {R"({"subscribe": "mouth"})", "subscribe takes a list", false},
        {R"({"subscribe": ["mouth", 3]})", "unknown event 3", false},
        {R"({"token": 123})", "token takes", false},
        {R"({"hold": "blush"})", "hold takes \"down\"", false},
        {R"({"hold": "blush", "down": 1})", "hold takes \"down\"", false},
        {R"({"hold": "", "down": true})", "hold takes an expression", false},
        {R"({"talk": true, "down": true})", "exactly one of", false},
        {R"({"talk": "yes"})", "talk takes true or false", false},
        {R"({"mute": 1})", "mute takes true or false", false},
        {R"({"part": 3, "id": 2})", "part takes a part's name", true},
        {R"({"part": "", "angle": 3})", "part takes a part's name", false},
        {R"({"id": [1], "key": "n"})", "id takes", false},
        {"{\"id\": \"" + std::string(257, 'x') + "\", \"key\": \"n\"}", "id takes", false},
        {"{\"" + std::string(1000, 'x') + "\": 1}", "unknown action", false},
        {"{\"subscribe\": [\"" + std::string(1000, 'x') + "\"]}", "unknown event", false},
        // Nesting past the depth a message needs is refused as it is read, never built or
        // echoed back: 32,000 levels would need megabytes of stack to serialise.
        {"{\"subscribe\": " + std::string(32000, '[') + std::string(32000, ']') + "}",
         "nests at most", false},
        {"{\"subscribe\": [[[[[]]]]]}", "nests at most", false},
        {"{\"id\": {\"a\": {\"b\": {\"c\": {\"d\": 1}}}}, \"key\": \"n\"}", "nests at most",
         false},
        {std::string(20000, '[') + std::string(20000, ']'), "nests at most", false},
        {"{\"subscribe\": [[[1]]]}", "unknown event a list", false},
        {R"({"subscribe": [{"a": 1}]})", "unknown event an object", false},
        // Raw control bytes never come back.
        {R"({"\u001b[31mred": 1})", "[31mred", false},
        {R"({"subscribe": ["\u001b[2J"]})", "[2J", false},
    };
    // Counting the outer object as one level, the subscribe list [[[1]]] is four levels deep and
    // reaches the "unknown event" check. [[[[[]]]]] in the same place, and the id object five
    // levels deep, are refused as nesting, so the cases hold the depth limit between four and
    // five.
    for (const Case &c : cases) {
        bool ok;
        std::string error;
        Message m = read(c.text, ok, error);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        // Even the 1000-character key and event name must give an error under 200 bytes, so only
        // part of what was sent can be quoted.
        EXPECT_LT(error.size(), 200u) << c.text; // the reply stays small
        EXPECT_EQ(error.find('\x1b'), std::string::npos) << c.text;
        EXPECT_EQ(!m.id.is_null(), c.id) << c.text;
    }
}

// jsontext must write out any json, whatever bytes its strings hold. In every case here each byte
// that is not part of valid UTF-8 becomes U+FFFD, written as EF BF BD: "\xff\xfe" gives two, the
// lone "\xc3" one, and "\xed\xa0\x80" three. Well-formed UTF-8 such as "\xc3\xa9" stays as it is.
TEST(Message, JsonTextSurvivesAnyBytes) {
    using nlohmann::json;
    struct Case {
        json value;
        std::string text;
    } cases[] = {
        {json("\xff\xfe-x"), "\"\xef\xbf\xbd\xef\xbf\xbd-x\""}, // a folder's name in Latin-1
        {json("caf\xc3"), "\"caf\xef\xbf\xbd\""},                  // cut inside a character
        {json("\xc3\xa9t\xc3\xa9"), "\"\xc3\xa9t\xc3\xa9\""},             // UTF-8 stays as it is
        {json{{"event", "expression"}, {"value", "\x80"}},
         "{\"event\":\"expression\",\"value\":\"\xef\xbf\xbd\"}"},
        {json::array({"ok", "\xed\xa0\x80"}), "[\"ok\",\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"]"},
    };
    // The comparison is on exact bytes, so the object case also fixes the key order, "event"
    // before "value", and the compact form with no spaces.
    for (const Case &c : cases) EXPECT_EQ(jsontext(c.value), c.text);
}

} // namespace
