// Platform invoke for the few exports that the demo uses, and for a view handle. It builds for .NET,
// .NET Framework 4.7 or later, and Mono, and runs in a 64-bit process only. After every call comes a
// Check. Each kind of handle is held in its own way:
// - An object or shared handle is a SafeHandle whose ReleaseHandle frees it through its delete_
//   export. Zero means no object, which Check<T> turns into null.
// - A view handle, from getitem of a vector of model objects, is such a SafeHandle too, but deleting
//   it frees only its cell. It is valid while its vector lives and the element stays in its place:
//   its wrapper holds the vector's wrapper, so that the vector is not released while a view of it
//   is reachable (see GradeView).
// - A member view is a bare IntPtr, never freed. Use it only while its owner is kept alive, with
//   GC.KeepAlive(owner) after the last call that takes it (see Grade.Share).
// - A map iterator is a SafeHandle whose ReleaseHandle calls its map's destroy_iterator. It is valid
//   while the entry at its position stays in the map.
using System;
using System.Runtime.InteropServices;
using System.Text;
using static System.Runtime.InteropServices.UnmanagedType;

namespace Vdb
{
    /// <summary>A handle that this process owns, and the callbacks that every call relies on.</summary>
    public abstract class Handle : SafeHandle
    {
        protected const string Library = "vdbSwig";

        delegate void OnError(IntPtr message);
        delegate void OnArgumentError(IntPtr message, IntPtr parameter);
        delegate IntPtr OnText(IntPtr text);

        // A callback must not throw into native code. It leaves the exception for Check.
        [ThreadStatic] static Exception pending;

        // Static, so that the delegates live as long as native code may call them.
        static readonly OnError[] errors =
        {
            m => pending = new ApplicationException(Decode(m)),
            m => pending = new ArithmeticException(Decode(m)),
            m => pending = new DivideByZeroException(Decode(m)),
            m => pending = new IndexOutOfRangeException(Decode(m)),
            m => pending = new InvalidCastException(Decode(m)),
            m => pending = new InvalidOperationException(Decode(m)),
            m => pending = new System.IO.IOException(Decode(m)),
            m => pending = new NullReferenceException(Decode(m)),
            m => pending = new OutOfMemoryException(Decode(m)),
            m => pending = new OverflowException(Decode(m)),
            m => pending = new SystemException(Decode(m)),
        };
        static readonly OnArgumentError[] argumentErrors =
        {
            (m, p) => pending = new ArgumentException(Decode(m), Decode(p)),
            (m, p) => pending = new ArgumentNullException(Decode(p), Decode(m)),
            (m, p) => pending = new ArgumentOutOfRangeException(Decode(p), Decode(m)),
        };
        static readonly OnText onText = text => GCHandle.ToIntPtr(GCHandle.Alloc(Decode(text)));

        /// <summary>Call this once, before anything else.</summary>
        public static void RegisterCallbacks()
        {
            var e = errors;
            SWIGRegisterExceptionCallbacks_vdbSwig(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10]);
            SWIGRegisterExceptionArgumentCallbacks_vdbSwig(argumentErrors[0], argumentErrors[1], argumentErrors[2]);
            SWIGRegisterStringCallback_vdbSwig(onText);
        }

        protected Handle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid => handle == IntPtr.Zero;
        protected abstract void Delete(IntPtr self);

        protected override bool ReleaseHandle()
        {
            Delete(handle);
            return true;
        }

        /// <summary>Throws the exception that the last call on this thread left, if any.</summary>
        protected static void Check()
        {
            Exception error = pending;
            pending = null;
            if (error != null) throw error;
        }

        /// <summary>Checks, and returns the result. A handle of zero, which means no object, becomes null.</summary>
        protected static T Check<T>(T result)
        {
            // Only a handle is cast to object: a number would be boxed, on every call.
            if (IsHandle<T>.Value)
            {
                // A good handle is freed too when an earlier call's failure is thrown instead of it.
                var wrapper = (Handle)(object)result;
                if (wrapper != null && (wrapper.IsInvalid || pending != null))
                {
                    wrapper.Dispose();
                    result = default(T);
                }
            }
            Check();
            return result;
        }

        static class IsHandle<T>
        {
            public static readonly bool Value = typeof(Handle).IsAssignableFrom(typeof(T));
        }

        /// <summary>The string that the text callback made for an export's result; zero means null.</summary>
        protected static string Text(IntPtr result)
        {
            // Take the string first: a GCHandle is never freed unless freed here, even if Check throws.
            string text = null;
            if (result != IntPtr.Zero)
            {
                GCHandle held = GCHandle.FromIntPtr(result);
                text = (string)held.Target;
                held.Free();
            }
            Check();
            return text;
        }

        // The bytes up to the NUL, as UTF-8. .NET Framework has no Marshal.PtrToStringUTF8.
        static string Decode(IntPtr text)
        {
            if (text == IntPtr.Zero) return null;
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) length++;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }

        [DllImport(Library)] static extern void SWIGRegisterExceptionCallbacks_vdbSwig(
            OnError application, OnError arithmetic, OnError divideByZero, OnError indexOutOfRange,
            OnError invalidCast, OnError invalidOperation, OnError io, OnError nullReference,
            OnError outOfMemory, OnError overflow, OnError system);
        [DllImport(Library)] static extern void SWIGRegisterExceptionArgumentCallbacks_vdbSwig(
            OnArgumentError argument, OnArgumentError argumentNull, OnArgumentError argumentOutOfRange);
        [DllImport(Library)] static extern void SWIGRegisterStringCallback_vdbSwig(OnText callback);
    }

    public sealed class Server : Handle
    {
        public static Server Create(string directory, string port) => Check(CSharp_VDB_new_PSserver__SWIG_0(directory, port));
        public bool IsRunning => Check(CSharp_VDB_PSserver_isALocalServerRunning(this));
        public void Start(string password) => Require(CSharp_VDB_PSserver_startLocalServer__SWIG_0(this, password));
        public void Stop() => Require(CSharp_VDB_PSserver_stopLocalServer__SWIG_1(this));
        protected override void Delete(IntPtr self) => CSharp_VDB_delete_PSserver(self);

        void Require(int status)
        {
            if (Check(status) != 0) throw new InvalidOperationException(Text(CSharp_VDB_PSserver_error(this)));
        }

        [DllImport(Library)] static extern Server CSharp_VDB_new_PSserver__SWIG_0([MarshalAs(LPUTF8Str)] string directory, [MarshalAs(LPUTF8Str)] string port);
        [DllImport(Library)] static extern bool CSharp_VDB_PSserver_isALocalServerRunning(Server self);
        [DllImport(Library)] static extern int CSharp_VDB_PSserver_startLocalServer__SWIG_0(Server self, [MarshalAs(LPUTF8Str)] string password);
        [DllImport(Library)] static extern int CSharp_VDB_PSserver_stopLocalServer__SWIG_1(Server self);
        [DllImport(Library)] static extern IntPtr CSharp_VDB_PSserver_error(Server self);
        [DllImport(Library)] static extern void CSharp_VDB_delete_PSserver(IntPtr self);
    }

    /// <summary>A TQDB. Its upcast to PSQL is the same address, so the PSQL exports take it as it is.</summary>
    public sealed class Database : Handle
    {
        public static Database Create() => Check(CSharp_VDB_new_TQDB());
        public int ServerVersion => Check(CSharp_VDB_PSQL_getPostgresSQLVersion(this));
        public int Insert(Grade grade) => Check(CSharp_VDB_TQDB_insertGrade(this, grade));
        public GradeList SelectAllGrades() => Check(CSharp_VDB_TQDB_selectAllGrades__SWIG_1(this));
        public void Connect(string database, string user, string password, string host, string port) =>
            Text(CSharp_VDB_PSQL_connectToDatabase__SWIG_2(this, database, user, password, host, port));
        protected override void Delete(IntPtr self) => CSharp_VDB_delete_TQDB(self);

        [DllImport(Library)] static extern Database CSharp_VDB_new_TQDB();
        [DllImport(Library)] static extern int CSharp_VDB_PSQL_getPostgresSQLVersion(Database self);
        [DllImport(Library)] static extern int CSharp_VDB_TQDB_insertGrade(Database self, Grade grade);
        [DllImport(Library)] static extern GradeList CSharp_VDB_TQDB_selectAllGrades__SWIG_1(Database self);
        [DllImport(Library)] static extern IntPtr CSharp_VDB_PSQL_connectToDatabase__SWIG_2(
            Database self, [MarshalAs(LPUTF8Str)] string database, [MarshalAs(LPUTF8Str)] string user,
            [MarshalAs(LPUTF8Str)] string password, [MarshalAs(LPUTF8Str)] string host, [MarshalAs(LPUTF8Str)] string port);
        [DllImport(Library)] static extern void CSharp_VDB_delete_TQDB(IntPtr self);
    }

    public class Grade : Handle
    {
        public static Grade Create(string name) => Check(CSharp_VDB_new_Grade(name));
        public string Name => Text(CSharp_VDB_Grade_name(this));
        public Supplier GetSupplier() => Check(CSharp_VDB_Grade_supplier(this));
        public MaterialList GetMaterials() => Check(CSharp_VDB_Grade_associatedMaterials(this));
        public PropertySet GetProperties() => Check(CSharp_VDB_Grade_SWIGSmartPtrUpcast(this));
        public void Link(Supplier supplier) { CSharp_VDB_Grade_associatedSupplier__SWIG_0(this, supplier); Check(); }
        public void Link(Material material, double share) { CSharp_VDB_Grade_associatedMaterial__SWIG_0(this, material, share); Check(); }
        protected override void Delete(IntPtr self) => CSharp_VDB_delete_Grade(self);

        public double Share(int material)
        {
            // A member view is a bare address: never freed, and valid only while its owner lives.
            IntPtr view = CSharp_VDB_Grade_inclusion_proportions_get(this);
            double share = CSharp_VDB_double_vector_getitem(view, material);
            GC.KeepAlive(this);
            return Check(share);
        }

        [DllImport(Library)] static extern Grade CSharp_VDB_new_Grade([MarshalAs(LPUTF8Str)] string name);
        [DllImport(Library)] static extern IntPtr CSharp_VDB_Grade_name(Grade self);
        [DllImport(Library)] static extern Supplier CSharp_VDB_Grade_supplier(Grade self);
        [DllImport(Library)] static extern MaterialList CSharp_VDB_Grade_associatedMaterials(Grade self);
        [DllImport(Library)] static extern PropertySet CSharp_VDB_Grade_SWIGSmartPtrUpcast(Grade self);
        [DllImport(Library)] static extern void CSharp_VDB_Grade_associatedSupplier__SWIG_0(Grade self, Supplier supplier);
        [DllImport(Library)] static extern void CSharp_VDB_Grade_associatedMaterial__SWIG_0(Grade self, Material material, double share);
        [DllImport(Library)] static extern IntPtr CSharp_VDB_Grade_inclusion_proportions_get(Grade self);
        [DllImport(Library)] static extern double CSharp_VDB_double_vector_getitem(IntPtr self, int index);
        [DllImport(Library)] static extern void CSharp_VDB_delete_Grade(IntPtr self);
    }

    public sealed class Supplier : Handle
    {
        public static Supplier Create(string name) => Check(CSharp_VDB_new_Supplier(name));
        public string Name => Text(CSharp_VDB_Supplier_name(this));
        public GradeVector GetGrades() => Check(CSharp_VDB_Supplier_grades(this));
        protected override void Delete(IntPtr self) => CSharp_VDB_delete_Supplier(self);

        [DllImport(Library)] static extern Supplier CSharp_VDB_new_Supplier([MarshalAs(LPUTF8Str)] string name);
        [DllImport(Library)] static extern IntPtr CSharp_VDB_Supplier_name(Supplier self);
        [DllImport(Library)] static extern GradeVector CSharp_VDB_Supplier_grades(Supplier self);
        [DllImport(Library)] static extern void CSharp_VDB_delete_Supplier(IntPtr self);
    }

    public sealed class Material : Handle
    {
        public static Material Create(string name) => Check(CSharp_VDB_new_Material(name));
        public string Name => Text(CSharp_VDB_Material_name(this));
        protected override void Delete(IntPtr self) => CSharp_VDB_delete_Material(self);

        [DllImport(Library)] static extern Material CSharp_VDB_new_Material([MarshalAs(LPUTF8Str)] string name);
        [DllImport(Library)] static extern IntPtr CSharp_VDB_Material_name(Material self);
        [DllImport(Library)] static extern void CSharp_VDB_delete_Material(IntPtr self);
    }

    public sealed class PropertySet : Handle
    {
        public Property Get(string section, string name) => Check(CSharp_VDB_MultiPropertySet_getProperty(this, section, name));
        protected override void Delete(IntPtr self) => CSharp_VDB_delete_MultiPropertySet(self);

        public void Insert(string section, string name, double value, string unit)
        {
            CSharp_VDB_MultiPropertySet_insertRealProperty__SWIG_0(this, section, name, value, unit);
            Check();
        }

        [DllImport(Library)] static extern Property CSharp_VDB_MultiPropertySet_getProperty(
            PropertySet self, [MarshalAs(LPUTF8Str)] string section, [MarshalAs(LPUTF8Str)] string name);
        [DllImport(Library)] static extern void CSharp_VDB_MultiPropertySet_insertRealProperty__SWIG_0(
            PropertySet self, [MarshalAs(LPUTF8Str)] string section, [MarshalAs(LPUTF8Str)] string name,
            double value, [MarshalAs(LPUTF8Str)] string unit);
        [DllImport(Library)] static extern void CSharp_VDB_delete_MultiPropertySet(IntPtr self);
    }

    public sealed class Property : Handle
    {
        public double Real => Check(CSharp_VDB_Property_real__SWIG_2(this));
        public string Unit => Text(CSharp_VDB_Property_unit(this));
        protected override void Delete(IntPtr self) => CSharp_VDB_delete_Property(self);

        [DllImport(Library)] static extern double CSharp_VDB_Property_real__SWIG_2(Property self);
        [DllImport(Library)] static extern IntPtr CSharp_VDB_Property_unit(Property self);
        [DllImport(Library)] static extern void CSharp_VDB_delete_Property(IntPtr self);
    }

    public sealed class GradeList : Handle
    {
        public uint Count => Check(CSharp_VDB_grade_pt_vector_size(this));
        public Grade Get(int index) => Check(CSharp_VDB_grade_pt_vector_getitem(this, index));
        protected override void Delete(IntPtr self) => CSharp_VDB_delete_grade_pt_vector(self);

        [DllImport(Library)] static extern uint CSharp_VDB_grade_pt_vector_size(GradeList self);
        [DllImport(Library)] static extern Grade CSharp_VDB_grade_pt_vector_getitem(GradeList self, int index);
        [DllImport(Library)] static extern void CSharp_VDB_delete_grade_pt_vector(IntPtr self);
    }

    public sealed class MaterialList : Handle
    {
        public uint Count => Check(CSharp_VDB_material_pt_vector_size(this));
        public Material Get(int index) => Check(CSharp_VDB_material_pt_vector_getitem(this, index));
        protected override void Delete(IntPtr self) => CSharp_VDB_delete_material_pt_vector(self);

        [DllImport(Library)] static extern uint CSharp_VDB_material_pt_vector_size(MaterialList self);
        [DllImport(Library)] static extern Material CSharp_VDB_material_pt_vector_getitem(MaterialList self, int index);
        [DllImport(Library)] static extern void CSharp_VDB_delete_material_pt_vector(IntPtr self);
    }

    /// <summary>A vector of grades by value.</summary>
    public sealed class GradeVector : Handle
    {
        public uint Count => Check(CSharp_VDB_grade_vector_size(this));
        protected override void Delete(IntPtr self) => CSharp_VDB_delete_grade_vector(self);

        public GradeView Get(int index)
        {
            GradeView view = Check(CSharp_VDB_grade_vector_getitem(this, index));
            if (view != null) view.vector = this;
            return view;
        }

        [DllImport(Library)] static extern uint CSharp_VDB_grade_vector_size(GradeVector self);
        [DllImport(Library)] static extern GradeView CSharp_VDB_grade_vector_getitem(GradeVector self, int index);
        [DllImport(Library)] static extern void CSharp_VDB_delete_grade_vector(IntPtr self);
    }

    /// <summary>A grade in its place in a GradeVector, valid until the vector grows or loses it.</summary>
    public sealed class GradeView : Grade
    {
        // Keeps the vector reachable, whose finalizer would otherwise free it under this view.
        internal GradeVector vector;
    }
}
