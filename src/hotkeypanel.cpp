// The settings window's Hotkeys section: the bindings of the settings, removed with a click, and
// a new one set by pressing its keys and choosing its action; kept by the window's Save.
#include "hotkeypanel.h"

#include "expressions.h"
#include "hotkeys.h"
#include "options.h"

#include <imgui.h>

#include <string>
#include <vector>

static bool waiting;        // Set was clicked: the next keys pressed are the combination
static std::string combo;   // the combination set, or empty
static int action;          // in the order of ACTIONNAMES
static int argument = 1;    // the expression (its index; the first one) or the figure's key
static std::string problem; // why the last binding was refused

static const char *const FIGUREKEYS[] = {"space", "f", "n", "m", "0", "1", "2",
                                         "3",     "4", "5", "6", "7", "8", "9"};

bool hotkeycapture(const SDL_Event &event) {
    if (!waiting || event.type != SDL_KEYDOWN) return false;
    if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
        waiting = false;
        return true;
    }
    std::string text = combotext(event.key.keysym.scancode, event.key.keysym.mod);
    if (text.empty()) return true; // a modifier alone: the key is still to come
    combo = text;
    waiting = false;
    return true;
}

// Makes `texts` the bindings, read as the start reads them; false, with the reason kept, if not.
static bool usebindings(const std::vector<std::string> &texts) {
    std::vector<std::string> names;
    for (int i = 1; i <= expressioncount; i++) names.push_back(expressionname(i));
    std::vector<Hotkey> table;
    if (!readhotkeys(texts, names, table, problem)) return false;
    problem.clear();
    options.hotkeys = texts;
    hotkeysreplace(table);
    return true;
}

// The new binding's line: the keys, the action and what it needs.
static std::string binding() {
    std::string text = combo + " " + ACTIONNAMES[action];
    if (action == Hotkey::EXPRESSION || action == Hotkey::HOLD) {
        const char *name = expressionname(argument);
        text += std::string(" ") + (name ? name : "base");
    } else if (action == Hotkey::KEY) {
        text += std::string(" ") + FIGUREKEYS[argument % 14];
    }
    return text;
}

void hotkeypanel() {
    int removed = -1;
    for (size_t i = 0; i < hotkeys.size(); i++) {
        ImGui::PushID((int)i);
        if (ImGui::SmallButton("Remove")) removed = (int)i;
        ImGui::SameLine();
        ImGui::Text("%-16s %s", hotkeys[i].keys.c_str(),
                    hotkeys[i].text.substr(hotkeys[i].text.find(' ') + 1).c_str());
        if (!hotkeys[i].grabbed) {
            ImGui::SameLine();
            ImGui::TextDisabled("(not working)");
        }
        ImGui::PopID();
    }
    if (hotkeys.empty()) ImGui::TextDisabled("none yet");
    if (removed >= 0) {
        std::vector<std::string> texts = options.hotkeys;
        texts.erase(texts.begin() + removed);
        usebindings(texts);
    }
    if (ImGui::Button(waiting ? "Press the keys..." : "Set")) waiting = !waiting;
    ImGui::SameLine();
    ImGui::Text("%s", combo.empty() ? "(no keys)" : combo.c_str());
    ImGui::SetNextItemWidth(120);
    ImGui::Combo("##action", &action, ACTIONNAMES, 5);
    if (action == Hotkey::EXPRESSION || action == Hotkey::HOLD) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(140);
        if (argument > expressioncount) argument = 0;
        ImGui::Combo(
            "##expression", &argument,
            [](void *, int i, const char **out) { return (*out = expressionname(i)) != nullptr; },
            nullptr, expressioncount + 1);
    } else if (action == Hotkey::KEY) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(80);
        argument %= 14;
        ImGui::Combo("##key", &argument, FIGUREKEYS, 14);
    }
    ImGui::SameLine();
    if (ImGui::Button("Add") && !combo.empty()) {
        std::vector<std::string> texts = options.hotkeys;
        texts.push_back(binding());
        if (usebindings(texts)) combo.clear();
    }
    const std::string &why = problem.empty() ? hotkeyproblem() : problem;
    if (!why.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 200, 80, 255));
        ImGui::TextWrapped("%s", why.c_str());
        ImGui::PopStyleColor();
    }
}
