#include "driver_binding.h"

#include <cstdlib>
#include <iostream>

int main()
{
    try {
        const TDriverBinding driver = BindDriverLibrary();
        std::cout << "quorvel-demo: driver bound from " << driver.file.string()
                  << "; this build has no window yet, so it stops here\n";
    } catch (const TDriverBindError &error) {
        std::cerr << "quorvel-demo: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
