// Starts a database server, stores some grades, and reads them back through a new connection.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Sockets;
using System.Runtime.InteropServices;
using System.Text;
using Vdb;

static class Program
{
    const string Row = "{0,-12}{1,-19}{2,-34}{3,12}{4,12}";
    static readonly string port = FreePort();
    static readonly string password = Guid.NewGuid().ToString();

    static int Main()
    {
        CultureInfo.CurrentCulture = CultureInfo.InvariantCulture;
        Console.OutputEncoding = new UTF8Encoding(false);

        string directory = Path.Combine(Path.GetTempPath(), "vdb-demo-" + Path.GetRandomFileName());
        try
        {
            Handle.RegisterCallbacks();
            RunWithServer(directory);
            return 0;
        }
        catch (Exception error)
        {
            Console.Error.WriteLine($"The demo failed: {error.GetType().Name}: {error.Message}");
            if (error is DllNotFoundException) Console.Error.Write(WhyNotLoaded());
            return 1;
        }
        finally
        {
            if (Directory.Exists(directory)) Directory.Delete(directory, true);
        }
    }

    static void RunWithServer(string directory)
    {
        using (Server server = Server.Create(directory, port))
        {
            Console.WriteLine($"Starting a server on port {port}");
            try
            {
                server.Start(password);
                Store();
                ReadBack();
            }
            catch
            {
                StopAfterFailure(server);
                throw;
            }
            server.Stop();
        }
        Console.WriteLine("\nStopped the server");
    }

    static void Store()
    {
        using (Database database = Connect())
        {
            Console.WriteLine($"Connected to PostgreSQL {database.ServerVersion / 10000}.{database.ServerVersion % 10000}");
            StoreGrade(database, "PA6-GF30", "Müller & Söhne", 1.36, 9500, "polyamide 6", "glass fibre", 0.3);
            StoreGrade(database, "PP-T20", "O'Neill Polymers", 1.05, 2700, "polypropylene", "talc", 0.2);
            StoreGrade(database, "PEEK-CF30", "Müller & Söhne", 1.4, 28000, "PEEK", "carbon fibre", 0.3);
        }
    }

    static void StoreGrade(Database database, string name, string supplierName, double density, double modulus,
                           string matrixName, string fillerName, double fillerShare)
    {
        using (Grade grade = Grade.Create(name))
        using (Supplier supplier = Supplier.Create(supplierName))
        using (Material matrix = Material.Create(matrixName), filler = Material.Create(fillerName))
        using (PropertySet properties = grade.GetProperties())
        {
            grade.Link(supplier);
            grade.Link(matrix, 1 - fillerShare);
            grade.Link(filler, fillerShare);
            properties.Insert("physical", "density", density, "g/cm³");
            properties.Insert("mechanical", "modulus", modulus, "MPa");
            database.Insert(grade);
            Console.WriteLine($"Stored {name}");
        }
    }

    static void ReadBack()
    {
        using (Database database = Connect())
        using (GradeList grades = database.SelectAllGrades())
        {
            Console.WriteLine("\nRead back through a new connection:\n");
            Console.WriteLine(Row, "Grade", "Supplier", "Materials", "Density", "Modulus");
            for (int i = 0; i < grades.Count; i++)
            {
                using (Grade grade = grades.Get(i)) Print(grade);
            }

            Console.WriteLine("\nNative failures arrive as .NET exceptions:\n");
            try
            {
                using (Grade grade = grades.Get(0)) database.Insert(grade);
            }
            catch (ApplicationException error)
            {
                Console.WriteLine($"Storing a grade twice: {error.GetType().Name}: {error.Message}");
            }
            try
            {
                grades.Get(99).Dispose();
            }
            catch (ArgumentOutOfRangeException error)
            {
                Console.WriteLine($"Reading grade 99:      {error.GetType().Name}: {error.ParamName}");
            }
        }
    }

    static void Print(Grade grade)
    {
        using (Supplier supplier = grade.GetSupplier())
        using (MaterialList materials = grade.GetMaterials())
        using (PropertySet properties = grade.GetProperties())
        using (Property density = properties.Get("physical", "density"), modulus = properties.Get("mechanical", "modulus"))
        {
            var parts = new List<string>();
            for (int i = 0; i < materials.Count; i++)
            {
                using (Material material = materials.Get(i)) parts.Add($"{grade.Share(i):0%} {material.Name}");
            }
            Console.WriteLine(Row, grade.Name, supplier.Name, string.Join(", ", parts),
                              $"{density.Real:0.00} {density.Unit}", $"{modulus.Real} {modulus.Unit}");
        }
    }

    // The failure that brought us here is the one to report: one in stopping must not replace it.
    static void StopAfterFailure(Server server)
    {
        try
        {
            if (server.IsRunning) server.Stop();
        }
        catch (Exception error)
        {
            Console.Error.WriteLine("Could not stop the server: " + error.Message);
        }
    }

    static Database Connect()
    {
        Database database = Database.Create();
        try
        {
            database.Connect("postgres", "postgres", password, "localhost", port);
            return database;
        }
        catch
        {
            database.Dispose();
            throw;
        }
    }

    // Mono names vdbSwig whichever library is missing, and says neither why nor where it looked. So
    // this loads libvdbSwig.so as Mono does, from the first place that has it, and tells what the
    // system's loader says, which names the library that it lacks. Where there is no libdl.so.2,
    // as on Windows, it has nothing to add.
    static string WhyNotLoaded()
    {
        const string file = "libvdbSwig.so";
        if (Environment.OSVersion.Platform != PlatformID.Unix) return "";
        string beside = Path.GetDirectoryName(typeof(Program).Assembly.Location);
        string path = Environment.GetEnvironmentVariable("LD_LIBRARY_PATH") ?? "";
        var places = new List<string> { beside };
        places.AddRange(path.Split(new[] { ':' }, StringSplitOptions.RemoveEmptyEntries));
        string found = places.Select(place => Path.Combine(place, file)).FirstOrDefault(File.Exists) ?? file;
        string said;
        try
        {
            IntPtr loaded = dlopen(found, RtldNow);
            if (loaded != IntPtr.Zero)
            {
                dlclose(loaded);
                return "";
            }
            said = Marshal.PtrToStringAnsi(dlerror());
        }
        catch (DllNotFoundException)
        {
            return "";  // a system without libdl.so.2
        }
        return $"Loading {found} fails: {said}\n" +
               $"Mono looks for {file} beside the program ({beside}), on LD_LIBRARY_PATH ({path}) " +
               $"and in the system's folders, and {file} for libvdb.so on LD_LIBRARY_PATH, beside " +
               "itself and in the system's folders. Put the one missing there.\n";
    }

    const int RtldNow = 2;
    [DllImport("libdl.so.2")] static extern IntPtr dlopen(string file, int mode);
    [DllImport("libdl.so.2")] static extern IntPtr dlerror();
    [DllImport("libdl.so.2")] static extern int dlclose(IntPtr handle);

    static string FreePort()
    {
        var listener = new TcpListener(IPAddress.Loopback, 0);
        listener.Start();
        int free = ((IPEndPoint)listener.LocalEndpoint).Port;
        listener.Stop();
        return free.ToString();
    }
}
