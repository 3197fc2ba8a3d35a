#pragma once
// The small texts the touch log lines are made of; keys are TTouch's.
#include <QString>
#include "common/TextUtil.h" // TF
