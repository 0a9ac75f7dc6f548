#pragma once

struct Forms;

// The main block's work: creates the long-lived objects of formlist.h in their order.
// An object whose creation fails is reported in the standard error box and stays
// null; the others are still created.
void CreateForms(Forms &forms);

// Destroys them in the reverse order, at the end of the process.
void DestroyForms(Forms &forms);
