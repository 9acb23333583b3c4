#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vdb/model.hpp"
#include "vdb/psql.hpp"

namespace Vantrel::VDB {

/// The front end for hardware, which is known by name, under the rules of `TQDB`. Deleting hardware
/// or its links leaves the grades. A `bool` result says whether there was anything to delete.
class VDB_API KPDB : public PSQL {
 public:
  KPDB();
  ~KPDB();

  long_t insertHardware(std::shared_ptr<const Hardware> hardware);
  std::shared_ptr<Hardware> selectHardware(const std::string& name);
  std::vector<std::shared_ptr<Hardware>> selectAllHardwares();
  bool deleteHardware(std::shared_ptr<const Hardware> hardware);
  void deleteAllHardwares();
  /// Unlinks the grade of that name.
  bool deleteHardwareGradeAssociation(std::shared_ptr<const Hardware> hardware,
                                      const std::string& grade);
  bool deleteAllHardwareGradeAssociations(std::shared_ptr<const Hardware> hardware);
};

}  // namespace Vantrel::VDB
