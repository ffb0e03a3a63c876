// DDDataModel: the whole device description, behind IDDDataModel.
#pragma once

#include "host/data_model.hpp"
#include "platform/unknown.hpp"

namespace frame {

platform::ComPtr<host::IDDDataModel> newDDDataModel();

}  // namespace frame
