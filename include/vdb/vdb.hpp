// The whole interface of the materials-database library.
#pragma once

#include "vdb/kpdb.hpp"
#include "vdb/model.hpp"
#include "vdb/property.hpp"
#include "vdb/property_set.hpp"
#include "vdb/psql.hpp"
#include "vdb/psserver.hpp"
#include "vdb/tqdb.hpp"
#include "vdb/types.hpp"
