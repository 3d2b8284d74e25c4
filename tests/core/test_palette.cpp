#include "palette.h"

#include <gtest/gtest.h>
