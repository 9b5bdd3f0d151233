/* Prints the box around each object of a 3D Studio file, as lib3ds reads it, one line each:
 *   <name> <min x> <min y> <min z> <max x> <max y> <max z>
 * over the points its faces use. Exit code 2 when lib3ds cannot load the file, 3 when an
 * object has no face. */
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s file.3ds\n", argv[0]);
        return 1;
    }
    Lib3dsFile* file = lib3ds_file_load(argv[1]);
    if (!file) {
        fprintf(stderr, "lib3ds cannot load %s\n", argv[1]);
        return 2;
    }
    int rc = 0;
    for (Lib3dsMesh* m = file->meshes; m; m = m->next) {
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        int seen = 0;
        for (Lib3dsDword f = 0; f < m->faces; ++f)
            for (int k = 0; k < 3; ++k) {
                Lib3dsWord v = m->faceL[f].points[k];
                if (v >= m->points) continue;
                for (int a = 0; a < 3; ++a) {
                    double x = m->pointL[v].pos[a];
                    if (!seen || x < lo[a]) lo[a] = x;
                    if (!seen || x > hi[a]) hi[a] = x;
                }
                seen = 1;
            }
        if (!seen) {
            fprintf(stderr, "object %s has no face\n", m->name);
            rc = 3;
            continue;
        }
        printf("%s %.3f %.3f %.3f %.3f %.3f %.3f\n", m->name, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    }
    lib3ds_file_free(file);
    return rc;
}
