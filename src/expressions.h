// Expressions: the figure's named faces and its bounce. PLACEHOLDER so the control server
// builds on its own: no expressions are found. Replaced by the real unit at the merge.
#pragma once

extern int expressioncount; // expressions found, 1..expressioncount
extern int expression;      // the one shown: 0 = the base face
// The name of expression `index` (0 = the base face), or null.
const char *expressionname(int index);
// The index of the expression of that name, or -1.
int findexpression(const char *name);
void setexpression(int index);
