#pragma once

// Puts the project code lists among the declared registers, each with its menu entry.
void registerCodeListWindows();
