#ifndef LUMO_RC_DESKTOP_ENTRY_H
#define LUMO_RC_DESKTOP_ENTRY_H

#include <string>
#include <vector>

#include <Resources.h>

// The MIME types a desktop entry offers the application for: those of the
// supported-types resource that name a full type (a bare supertype such as
// "image" cannot be named in a desktop entry), then those that the
// installed translators read, each once, in that order.
std::vector<std::string> desktop_mime_types(const BResources& resources);

// Writes lumoview.desktop for the application whose resources are given.
status_t write_desktop_entry(const BResources& resources, const char* path, std::string* error);

#endif
