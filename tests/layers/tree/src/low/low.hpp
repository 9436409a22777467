#pragma once
#include "src/high/high.hpp"
#include "src/low/words.hpp"
