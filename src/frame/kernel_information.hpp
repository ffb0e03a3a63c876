// KernelInformation: the device identity, behind IKernelInformation.
#pragma once

#include "host/data_model.hpp"

namespace frame {

platform::ComPtr<host::IKernelInformation> newKernelInformation();

}  // namespace frame
