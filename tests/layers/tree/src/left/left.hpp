#pragma once
#include "src/low/words.hpp"
#include "src/right/right.hpp"
