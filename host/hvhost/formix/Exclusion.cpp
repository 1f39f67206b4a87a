// The expression library behind "--exclude EXPR".
#include "Exclusion.h"

#include <formix/Formix.h>

namespace hvhost {

namespace {

// Owns the parsed expression's handle and destroys it once; a copy would destroy it a second time,
// so copying is deleted.
class FormixExclusion final : public ExclusionExpression {
public:
    explicit FormixExclusion(void* handle) : handle_(handle) {}
    ~FormixExclusion() override { FormixDestroyExpression(handle_); }
    FormixExclusion(const FormixExclusion&) = delete;
    FormixExclusion& operator=(const FormixExclusion&) = delete;

    bool Excludes(double x, double y, double z) override {
        // The slots follow the name list given to the parser, "x y z excluded", and the formula
        // leaves its result in the fourth. With "x - 5", x = 7 yields 2 and excludes the point,
        // while x = 5 yields 0 and keeps it.
        double values[4] = {x, y, z, 0.0};
        // A failed evaluation keeps the point; the caller learns of it only through the failure
        // count and the last message.
        if (FormixEvalExpression(handle_, values) == 0) {
            char message[FORMIX_MESSAGE_SIZE] = {};
            FormixGetEvalError(handle_, message, nullptr);
            lastFailure_ = message;
            ++failures_;
            return false;
        }
        return values[3] != 0.0;
    }
    int Failures() const override { return failures_; }
    std::string LastFailure() const override { return lastFailure_; }

private:
    void* handle_;
    int failures_ = 0;
    std::string lastFailure_;
};

} // namespace

std::unique_ptr<ExclusionExpression> MakeExclusion(const std::string& expression, std::string& error) {
    // The variable the formula assigns follows the point's coordinates.
    const std::string formula = "excluded = " + expression;
    int code = 0;
    char message[FORMIX_MESSAGE_SIZE] = {};
    void* handle = FormixParseExpression(formula.c_str(), "x y z excluded", &code, message);
    if (handle == nullptr) {
        error = message;
        return nullptr;
    }
    return std::make_unique<FormixExclusion>(handle);
}

} // namespace hvhost
