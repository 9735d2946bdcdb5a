// SPDX-License-Identifier: Apache-2.0
#pragma once
// The base of a screen controller: owns a root view that is created on first use.

#include "platform/view.h"

#include <memory>

namespace platform {

// Always owned by a std::shared_ptr, so actions can hold it weakly.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Creates the root view on first access and then runs viewDidLoad() once.
    View& view();
    bool isViewLoaded() const;

protected:
    // Called once, right after the root view has been created.
    virtual void viewDidLoad() {}

private:
    std::shared_ptr<View> view_;
};

}  // namespace platform
