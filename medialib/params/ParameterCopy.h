// Copying parameters from one list to another through the lists' public
// operations only, so that the target applies its own checks, clamping and
// notifications to every write. Nothing is reported.
#pragma once

#include <memory>

#include "params/IParameterList.h"

using ParameterListPtr = std::shared_ptr<IParameterList>;

// Adds every source parameter whose name the target lacks, with its
// attributes, value, keyframes, animation flag and "timecodeFormat".
void CopyParameterValues(const ParameterListPtr& source, const ParameterListPtr& target);
// For every source parameter the target has by name.
void CopyParameterAttributesByName(const ParameterListPtr& source, const ParameterListPtr& target);
void CopyParameterValuesByName(const ParameterListPtr& source, const ParameterListPtr& target);
void CopyParameterValueByName(const ParameterListPtr& source, ParameterHandle handle, const ParameterListPtr& target);

// The building blocks; the source's type id chooses every read and write.
void CopyCommonAttributes(IParameterList& source, ParameterHandle from, IParameterList& target, ParameterHandle to);
void CopyKindAttributes(IParameterList& source, ParameterHandle from, IParameterList& target, ParameterHandle to,
                        int32_t type);
void CopyParameterValue(IParameterList& source, ParameterHandle from, IParameterList& target, ParameterHandle to,
                        int32_t type);
