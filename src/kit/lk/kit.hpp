// The house kit: include this one header.
#pragma once

#include "core.hpp"
#include "func.hpp"
#include "coro.hpp"
#include "module.hpp"
#include "class.hpp"
#include "statements.hpp"
#include "component.hpp"
