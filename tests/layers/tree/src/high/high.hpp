#pragma once
#include "src/low/words.hpp"
#include "src/nowhere/thing.hpp"
