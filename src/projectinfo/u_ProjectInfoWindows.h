#pragma once

// Puts the project's own tabs (de minimis, resolutions, documents, identifiers, indicators,
// incidents) into the window catalogue and their registers among the declared ones.
void registerProjectInfoWindows();
