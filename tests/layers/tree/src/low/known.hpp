#pragma once
#include "src/high/high.hpp"
