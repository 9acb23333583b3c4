// The whole interface of the materials-database library.
#pragma once

#include "vdb/model.hpp"
#include "vdb/property.hpp"
#include "vdb/property_set.hpp"
#include "vdb/types.hpp"
