// The framework classes that need no windows: run-time classes, exceptions,
// strings, points and rectangles, collections, dates, files and archives.
#pragma once

#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxColl.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/mfc/AfxFile.h>
#include <platform/mfc/AfxGeometry.h>
#include <platform/mfc/AfxRuntime.h>
#include <platform/mfc/AfxString.h>
#include <platform/mfc/AfxTime.h>
#include <platform/mfc/AfxTypes.h>
