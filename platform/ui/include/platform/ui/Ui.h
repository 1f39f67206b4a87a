// The whole windowing layer.
#pragma once

#include <platform/ui/Clipboard.h>
#include <platform/ui/Input.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Presenter.h>
#include <platform/ui/ScrollBar.h>
#include <platform/ui/Window.h>
