// The record browser. For now it returns straight to the menu.

#include "editor/editor.h"

void BrowseTrivia() {}
