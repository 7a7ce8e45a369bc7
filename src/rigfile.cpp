// The figure file: a rig described as JSON, read with every refusal naming the part and the key,
// and written back so that reading it again gives the same figure.
#include "rigfile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

using nlohmann::json;

namespace {

// A refusal on its way out of the checks: the line says what, where and why.
struct Refusal {
    // The whole line of a refusal, naming the part and key but not the file: parsefigure puts the
    // file's name and ": " before it.
    std::string why;
};

// Every check below ends in this throw, and only parsefigure catches it. A refused file therefore
// stops at its first fault and leaves an empty spec, never a half-read one.
[[noreturn]] void refuse(const std::string &why) {
    throw Refusal{why};
}

// The text of a value for a message: short, whatever it holds.
std::string shown(const json &value) {
    // With replace, bytes that are not valid UTF-8 come out as replacement characters, where dump
    // would otherwise throw. A bad byte in a name still gives a message.
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    // A 100-character string, for example, shows its first 60 characters and then "...".
    return text.size() > 60 ? text.substr(0, 60) + "..." : text;
}

// "part 'NAME'" or "part 3" while the name is not known yet.
std::string where(const std::string &name, size_t index) {
    // Counted from 1 for people: the first part in the list, index 0, is "part 1".
    return name.empty() ? "part " + std::to_string(index + 1) : "part '" + name + "'";
}

bool validname(const std::string &name) {
    if (name.empty() || name.size() > 32) return false;
    // The cast to unsigned char keeps bytes above 127 within what isalnum accepts.
    for (char c : name)
        if (!isalnum((unsigned char)c) && c != '-' && c != '_') return false;
    return true;
}

double number(const json &value, const std::string &what, double lowest, double highest) {
    // Written negated so that a value outside both bounds, or one that fails every comparison, is
    // refused. An angle of 400 gives "... is 400: it takes a number from -360 to 360".
    if (!value.is_number() || !(value.get<double>() >= lowest && value.get<double>() <= highest)) {
        char range[80];
        snprintf(range, sizeof range, "a number from %g to %g", lowest, highest);
        refuse(what + " is " + shown(value) + ": it takes " + range);
    }
    return value.get<double>();
}

// Whole pixels, each from -10000 to 10000.
void pixels(const json &value, const std::string &what, int xy[2]) {
    // 3.0 is a float to the parser and is refused, so only whole numbers in the JSON count as
    // pixels.
    if (!value.is_array() || value.size() != 2 || !value[0].is_number_integer() ||
        !value[1].is_number_integer() || std::abs(value[0].get<long long>()) > 10000 ||
        std::abs(value[1].get<long long>()) > 10000)
        refuse(what + " is " + shown(value) +
               ": it takes two whole numbers of pixels, [x, y], each from -10000 to 10000");
    // The bounds checked above keep each value well within an int.
    xy[0] = value[0].get<int>();
    xy[1] = value[1].get<int>();
}

std::string text(const json &value, const std::string &what) {
    if (!value.is_string()) refuse(what + " is " + shown(value) + ": it takes a text");
    return value.get<std::string>();
}

void readspring(const json &value, const std::string &at, PartSpec &part) {
    if (!value.is_object())
        refuse(at + ": \"spring\" is " + shown(value) +
               ": it takes {\"stiffness\": 0-1, \"damping\": 0-1, \"limit\": degrees}");
    // The defaults are set first, so a spring naming only "limit" keeps stiffness and damping at
    // 0.1, and {} gives all three defaults.
    part.spring = true;
    part.stiffness = 0.1;
    part.damping = 0.1;
    part.limit = 45;
    // nlohmann::json keeps object keys sorted, so the first key refused is the alphabetically
    // first bad one.
    for (auto &[key, item] : value.items()) {
        std::string what = at + ": spring's \"" + key + "\"";
        if (key == "stiffness")
            part.stiffness = number(item, what, 0, 1);
        else if (key == "damping")
            part.damping = number(item, what, 0, 1);
        else if (key == "limit")
            part.limit = number(item, what, 0, 180);
        else
            refuse(at + ": unknown key \"" + key +
                   "\" in \"spring\" (it takes stiffness, damping and limit)");
    }
}

PartSpec readpart(const json &value, size_t index) {
    PartSpec part;
    if (!value.is_object()) refuse(where("", index) + " is " + shown(value) + ": it takes {...}");
    // The name is read before the loop so that every later message can name the part. A missing
    // name leaves it empty, which validname refuses, showing null.
    if (value.contains("name")) part.name = text(value["name"], where("", index) + "'s name");
    if (!validname(part.name))
        refuse(where("", index) + ": the name " + shown(value.value("name", json())) +
               " is not one: 1 to 32 letters, digits, '-' or '_'");
    std::string at = where(part.name, index);
    bool hasat = false, hasimage = false;
    for (auto &[key, item] : value.items()) {
        std::string what = at + ": \"" + key + "\"";
        // Already read above.
        if (key == "name") {
        } else if (key == "image") {
            part.image = text(item, what);
            hasimage = true;
        } else if (key == "pivot") {
            pixels(item, what, part.pivot);
            // Without a pivot, restcorner takes the image's bottom centre: half its width across,
            // its full height down.
            part.haspivot = true;
        } else if (key == "parent") {
            part.parent = text(item, what);
        } else if (key == "at") {
            pixels(item, what, part.at);
            hasat = true;
        } else if (key == "angle") {
            part.angle = number(item, what, -360, 360);
        } else if (key == "follow") {
            // Zero is refused: 0.001 is the least a part follows.
            part.follow = number(item, what, 0.001, 1);
        } else if (key == "spring") {
            readspring(item, at, part);
        } else {
            refuse(at + ": unknown key \"" + key +
                   "\" (a part takes name, image, pivot, parent, at, angle, follow and spring)");
        }
    }
    if (!hasimage) refuse(at + ": no \"image\": name a PNG or BMP file beside the figure file");
    const std::string &image = part.image;
    // The image must be a bare file name. "arms/left.png", "c:x.png", ".." and ".hidden.png" are
    // refused; "left.png" is taken. The empty test comes first, so image[0] is only read on a
    // non-empty name.
    if (image.empty() || image.find_first_of("/\\:") != std::string::npos || image[0] == '.')
        refuse(at + ": \"image\" is " + shown(value["image"]) +
               ": it takes a file name beside the figure file, without folders");
    // "at" is required, while "pivot", "parent", "angle", "follow" and "spring" may be left out.
    if (!hasat) refuse(at + ": no \"at\": where its pivot stands, [x, y]");
    return part;
}

void readparts(const json &value, FigureSpec &spec) {
    if (!value.is_array() || value.empty()) refuse("\"parts\" takes a list of at least one part");
    if (value.size() > (size_t)MAXFIGUREPARTS)
        refuse("\"parts\" lists " + std::to_string(value.size()) + " parts: a figure has at most " +
               std::to_string(MAXFIGUREPARTS));
    // Each name maps to its index in the list, which is the drawing order, for the duplicate check
    // and the parent walk below.
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < value.size(); i++) {
        spec.parts.push_back(readpart(value[i], i));
        const std::string &name = spec.parts.back().name;
        if (index.count(name))
            refuse("part '" + name + "': the name is taken by part " +
                   std::to_string(index[name] + 1) + " too: names are unique");
        index[name] = i;
    }
    // One root, every parent a part, and no part its own ancestor.
    int roots = 0;
    for (const PartSpec &part : spec.parts) {
        if (part.parent.empty()) {
            if (++roots > 1)
                refuse("part '" + part.name + "' has no parent, and neither has part '" +
                       spec.parts[0].name + "' or another: a figure has one root");
            continue;
        }
        // Every parent is checked to be a part before the circle walk below looks names up in
        // `index`.
        if (!index.count(part.parent))
            refuse("part '" + part.name + "': its parent '" + part.parent + "' is not a part");
    }
    if (roots == 0) refuse("every part has a parent: one part, the root, has none");
    for (const PartSpec &part : spec.parts) {
        std::string at = part.parent;
        // The walk goes up from each part's parent. If a hangs from b and b from a, the walk from
        // a meets a at once and is refused. A part hanging below a loop that does not pass through
        // it is caught when its steps outnumber the parts.
        for (size_t steps = 0; !at.empty(); steps++) {
            if (steps > spec.parts.size() || at == part.name)
                refuse("part '" + part.name + "': its parents run in a circle through '" +
                       part.parent + "'");
            at = spec.parts[index[at]].parent;
        }
    }
}

void readreach(const json &value, FigureSpec &spec) {
    if (!value.is_object()) refuse("\"reach\" takes {\"a\": [upper, lower], \"b\": [upper, lower]}");
    for (auto &[key, item] : value.items()) {
        if (key != "a" && key != "b") refuse("unknown key \"" + key + "\" in \"reach\" (a, b)");
        int chain = key == "a" ? 0 : 1;
        if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_string())
            refuse("reach \"" + key + "\" is " + shown(item) +
                   ": it takes two parts' names, the upper then the lower");
        // Parts are read before reach, so both names can be looked up among them.
        std::string upper = item[0], lower = item[1];
        const PartSpec *found[2] = {};
        for (const PartSpec &part : spec.parts) {
            if (part.name == upper) found[0] = &part;
            if (part.name == lower) found[1] = &part;
        }
        for (int i = 0; i < 2; i++)
            if (!found[i])
                refuse("reach \"" + key + "\": '" + (i ? lower : upper) + "' is not a part");
        // A chain is exactly two parts, the lower hanging directly from the upper. The upper must
        // not be the root.
        if (found[1]->parent != upper)
            refuse("reach \"" + key + "\": '" + lower + "' is not a child of '" + upper +
                   "': a chain is a part and its child");
        if (found[0]->parent.empty())
            refuse("reach \"" + key + "\": '" + upper + "' is the root, which the sway turns");
        spec.reach[chain][0] = upper;
        spec.reach[chain][1] = lower;
    }
    // Keys come sorted, so "a" is stored before "b" is looked at. The check after the loop still
    // refuses "b" on its own.
    if (spec.reach[0][0].empty() && !spec.reach[1][0].empty())
        refuse("reach has \"b\" without \"a\": the right and middle buttons follow a's reach");
}

void readface(const json &value, FigureSpec &spec) {
    if (!value.is_object())
        refuse("\"face\" takes {\"part\": name, \"eyes\": [[x, y], [x, y]], \"mouth\": [x, y]}");
    bool haseyes = false, hasmouth = false;
    for (auto &[key, item] : value.items()) {
        if (key == "part") {
            spec.face = text(item, "face's \"part\"");
        } else if (key == "eyes") {
            if (!item.is_array() || item.size() != 2)
                refuse("face's \"eyes\" is " + shown(item) + ": it takes [[x, y], [x, y]]");
            pixels(item[0], "face's first eye", spec.eyes[0]);
            pixels(item[1], "face's second eye", spec.eyes[1]);
            haseyes = true;
        } else if (key == "mouth") {
            pixels(item, "face's \"mouth\"", spec.mouth);
            hasmouth = true;
        } else {
            refuse("unknown key \"" + key + "\" in \"face\" (part, eyes, mouth)");
        }
    }
    bool known = false;
    for (const PartSpec &part : spec.parts) known = known || part.name == spec.face;
    // A face with no "part" key shows null as the name it refused.
    if (spec.face.empty() || !known)
        refuse("face's part " + shown(value.value("part", json())) + " is not a part");
    if (!haseyes || !hasmouth) refuse("face: it takes \"eyes\" and \"mouth\" as well as \"part\"");
}

// The line and column of byte `offset` of `text`, counted from 1.
void linecolumn(const std::string &text, size_t offset, size_t &line, size_t &column) {
    line = 1;
    column = 1;
    for (size_t i = 0; i < offset && i < text.size(); i++) {
        if (text[i] == '\n') {
            line++;
            column = 1;
        } else {
            column++;
        }
    }
}

} // namespace

bool parsefigure(const std::string &text, const std::string &name, FigureSpec &spec,
                 std::string &error) {
    // The spec is emptied first, so a failure at any point leaves nothing from an earlier figure.
    spec = FigureSpec{};
    json root;
    // A figure file nests four deep; deeper is refused before it can cost the stack anything.
    const int DEEPEST = 8;
    bool deep = false;
    // Once too deep, every later parse event returns false, and the parser discards those values.
    // The flag then turns into a refusal after parsing.
    auto shallow = [&](int depth, json::parse_event_t, json &) {
        if (depth > DEEPEST) deep = true;
        return !deep;
    };
    try {
        root = json::parse(text, shallow);
    } catch (const json::parse_error &failure) {
        size_t line, column;
        // The code takes failure.byte as counted from 1 and subtracts one for linecolumn's offset.
        // A byte of 0 is taken as the start of the text.
        linecolumn(text, failure.byte ? failure.byte - 1 : 0, line, column);
        // nlohmann's text names the place again: "[json.exception...] parse error at line 2,
        // column 19: syntax error ...".
        std::string what = failure.what();
        // If "column" is not found, both finds give npos and the library's whole text is kept.
        size_t cut = what.find(": ", what.find("column"));
        if (cut != std::string::npos) what = what.substr(cut + 2);
        // Messages take the form "NAME:2:19: syntax error ...". editpart passes an empty name and
        // strips the ": " this leaves.
        error = name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
        return false;
    }
    try {
        // Checked inside the try, so it gets the same prefix and empty spec as any other refusal.
        if (deep) refuse("nested deeper than " + std::to_string(DEEPEST) + " levels");
        if (!root.is_object()) refuse("a figure file holds {\"parts\": [...], ...}");
        if (!root.contains("parts")) refuse("no \"parts\": a figure has at least one part");
        // Parts are read before the other keys because reach and face name parts. Sorted keys
        // would otherwise put "face" first.
        readparts(root["parts"], spec);
        for (auto &[key, item] : root.items()) {
            if (key == "parts")
                continue;
            else if (key == "reach")
                readreach(item, spec);
            else if (key == "face")
                readface(item, spec);
            else
                refuse("unknown key \"" + key + "\" (a figure file takes parts, reach and face)");
        }
    } catch (const Refusal &refusal) {
        error = name + ": " + refusal.why;
        spec = FigureSpec{};
        return false;
    }
    return true;
}

namespace {

// A text as JSON writes it, any bytes it holds made valid.
std::string quoted(const std::string &text) {
    // Invalid UTF-8 in a name is replaced rather than made to throw, so writing a figure never
    // fails on a bad byte.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string pair(const int xy[2]) {
    return "[" + std::to_string(xy[0]) + ", " + std::to_string(xy[1]) + "]";
}

// A number as JSON writes it: the shortest text that reads back as the same double, without a
// ".0" a person would not write.
std::string real(double x) {
    char text[32];
    // Whole values print without a point or exponent: 50 gives "50", -90 gives "-90".
    if (x == std::floor(x) && std::fabs(x) < 1e15) { // whole: 50, not 5e+01
        snprintf(text, sizeof text, "%.0f", x);
        return text;
    }
    // The fewest significant digits that read back exactly are used. For 1.5, "%.1g" gives "2",
    // which does not match; "%.2g" gives "1.5". Seventeen digits always read back as the same
    // double.
    for (int digits = 1; digits <= 17; digits++) {
        snprintf(text, sizeof text, "%.*g", digits, x);
        if (strtod(text, nullptr) == x) break;
    }
    return text;
}

// A number the figure keeps as a float: the shortest text that reads back as the same float.
std::string realf(double x) {
    char text[32];
    // Compared as a float: a value that is 0.1 as a float prints "0.1" here, where real would need
    // many digits for it. Nine digits always read back as the same float.
    if ((float)x == std::floor((float)x) && std::fabs(x) < 1e7) { // whole: 50, not 5e+01
        snprintf(text, sizeof text, "%.0f", (double)(float)x);
        return text;
    }
    for (int digits = 1; digits <= 9; digits++) {
        snprintf(text, sizeof text, "%.*g", digits, (double)(float)x);
        if ((float)strtod(text, nullptr) == (float)x) break;
    }
    return text;
}

} // namespace

std::string figuretext(const FigureSpec &spec) {
    // One part per line, its keys always in the same order. This is the text that rigedit compares
    // to tell whether a drag has changed anything.
    std::string out = "{\n  \"parts\": [\n";
    for (size_t i = 0; i < spec.parts.size(); i++) {
        const PartSpec &p = spec.parts[i];
        out += "    {\"name\": " + quoted(p.name) + ", \"image\": " + quoted(p.image);
        // Optional keys are left out at their defaults: no pivot without haspivot, no parent on
        // the root, no angle at 0.
        if (p.haspivot) out += ", \"pivot\": " + pair(p.pivot);
        if (!p.parent.empty()) out += ", \"parent\": " + quoted(p.parent);
        out += ", \"at\": " + pair(p.at);
        if (p.angle != 0) out += ", \"angle\": " + real(p.angle);
        // Compared by printed text, so any follow that reads back as 0.1 is left out.
        if (realf(p.follow) != "0.1") out += ", \"follow\": " + realf(p.follow); // not the default
        // A spring always writes all three settings, so reading it back never falls back to
        // readspring's defaults.
        if (p.spring)
            out += ", \"spring\": {\"stiffness\": " + realf(p.stiffness) +
                   ", \"damping\": " + realf(p.damping) + ", \"limit\": " + realf(p.limit) +
                   "}";
        // A comma follows every part but the last.
        out += i + 1 < spec.parts.size() ? "},\n" : "}\n";
    }
    out += "  ]";
    // "b" is only written inside "a", matching readreach's refusal of "b" on its own.
    if (!spec.reach[0][0].empty()) {
        out += ",\n  \"reach\": {\"a\": [" + quoted(spec.reach[0][0]) + ", " +
               quoted(spec.reach[0][1]) + "]";
        if (!spec.reach[1][0].empty())
            out += ", \"b\": [" + quoted(spec.reach[1][0]) + ", " +
                   quoted(spec.reach[1][1]) + "]";
        out += "}";
    }
    // No face part, no "face" key: readface would refuse one with an empty part.
    if (!spec.face.empty())
        out += ",\n  \"face\": {\"part\": " + quoted(spec.face) + ", \"eyes\": [" +
               pair(spec.eyes[0]) + ", " + pair(spec.eyes[1]) + "], \"mouth\": " +
               pair(spec.mouth) + "}";
    return out + "\n}\n";
}
