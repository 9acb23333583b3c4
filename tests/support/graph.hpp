#pragma once

#include "tests/support/caller.hpp"

namespace caller {

/// One object of each model class, linked in every way there is.
struct Graph {
  Owner hardware = create("Hardware", "press");
  Owner process = create("Process", "moulding");
  Owner supplier = create("Supplier", "works");
  Owner grade = create("Grade", "blend");
  Owner material = create("Material", "resin");
  Owner model = create("VantrelModel", "elastic");
  Owner test = create("Test", "pull");
  Owner microstructure = create("Microstructure", "aligned");
  Owner standard = create("StandardTest", "tension");
  Owner geometry = create("SpecimenGeometry", "bar");

  Graph() {
    invoke("Hardware_associatedGrade__SWIG_0", hardware, grade);
    invoke("Hardware_associatedProcess__SWIG_0", hardware, process);
    invoke("Hardware_associatedSupplier__SWIG_0", hardware, supplier);
    invoke("Grade_associatedMaterial__SWIG_0", grade, material, 0.7);
    invoke("Grade_associatedSupplier__SWIG_0", grade, supplier);
    invoke("Grade_associatedVantrelModel", grade, model);
    invoke("Grade_associatedTest", grade, test);
    invoke("Test_associatedMicrostructure__SWIG_0", test, microstructure);
    invoke("Test_associatedStandardTest__SWIG_0", test, standard);
    invoke("StandardTest_associatedSpecimenGeometry__SWIG_0", standard, geometry);
  }

  std::vector<Owner*> all() {
    return {&hardware, &process, &supplier,       &grade,    &material,
            &model,    &test,    &microstructure, &standard, &geometry};
  }
};

}  // namespace caller
