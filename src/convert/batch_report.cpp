// SPDX-License-Identifier: MIT
#include "batch_report.h"

#include <new>

// Sends a failure to the callback, if set. The exception_ptr form rethrows to learn the type, so
// the pointer must not be null; bad_alloc is caught before its base std::exception.
void FailureReport::operator()(std::size_t index, const CommandError &error) const
{
    if (m_report.failed)
        m_report.failed(index, error);
}

void FailureReport::operator()(std::size_t index, const std::exception_ptr &error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const CommandError &caught) {
        (*this)(index, caught);
    } catch (const std::bad_alloc &) {
        (*this)(index, m_outOfMemory);
    } catch (const std::exception &caught) {
        (*this)(index, CommandError(caught.what()));
    }
}
