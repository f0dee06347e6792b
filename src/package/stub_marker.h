/* The marker resource of the installer's stub: it tells the package builder that an image is this
   installer's stub and which package format (the layout of resources 10800, 10700 and 10701) it
   reads. Kept to preprocessor definitions, so that the resource script can use them too. The
   resource is RT_RCDATA: the 8 bytes of FERO_STUB_MARKER_TEXT, then the format version as a
   16-bit little-endian number. Raise the version when the installer reads another format. */
#pragma once

#define FERO_STUB_MARKER_RESOURCE 10900
#define FERO_STUB_MARKER_TEXT "FEROSTUB"
#define FERO_PACKAGE_FORMAT_VERSION 1
