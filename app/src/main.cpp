#include <cstdio>

int main() {
  std::fprintf(stderr, "arrowmark-brisk: Die Anwendung ist noch nicht gebaut.\n");
  return 2;
}
