// Everything toolbase exports.
#pragma once

#include <toolbase/Arc.h>
#include <toolbase/BitEdit.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/DateTime.h>
#include <toolbase/DynArray.h>
#include <toolbase/Error.h>
#include <toolbase/FileUtil.h>
#include <toolbase/Gauge.h>
#include <toolbase/Memory.h>
#include <toolbase/ModuleList.h>
#include <toolbase/NamedID.h>
#include <toolbase/RecentFiles.h>
#include <toolbase/Ruler.h>
#include <toolbase/Toolbox.h>
#include <toolbase/UpDown.h>
