#pragma once
#include "plugin/frame/Render.h"
