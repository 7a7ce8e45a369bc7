// Expressions: PLACEHOLDER with no expressions, replaced by the real unit at the merge.
#include "expressions.h"

#include <cstring>

int expressioncount = 0;
int expression = 0;

const char *expressionname(int index) {
    return index == 0 ? "base" : nullptr;
}

int findexpression(const char *name) {
    return strcmp(name, "base") == 0 ? 0 : -1;
}

void setexpression(int index) {
    if (index >= 0 && index <= expressioncount) expression = index;
}
